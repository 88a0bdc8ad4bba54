// SPDX-License-Identifier: AGPL-3.0-or-later
// The factory bank's text parser (tools/bankgen): any text is either refused
// with a place and a reason, or gives rhythms whose steps fit their length.
#define TESSARON_BANKGEN_NO_MAIN 1
#include "bankgen.cpp"

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/tessaron-fuzz-bank-" + std::to_string (::getpid()) + ".txt";
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (data), (std::streamsize) size);
    }
    std::map<std::string, std::string> names;
    try
    {
        const auto sf = parseFile (path, names);
        for (const auto& r : sf.rhythms)
        {
            if (r.length < 1 || r.length > 16 || r.name.empty() || r.prescale < -1 || r.prescale > 3)
                std::abort();
            const std::uint32_t mask = r.length == 32 ? ~0u : (1u << r.length) - 1u;
            for (const auto& pattern : r.rows)
                for (auto row : pattern)
                    if ((row & ~mask) != 0)
                        std::abort(); // a step beyond the rhythm's length
        }
    }
    catch (const Failure& f)
    {
        if (f.message.empty() || f.where.empty())
            std::abort();
    }
    return 0;
}
