#include "Voice.h"

namespace vx
{
thread_local double gPitch = 1.0;
}
