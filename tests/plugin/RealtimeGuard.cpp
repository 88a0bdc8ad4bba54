// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RealtimeGuard.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TESSARON_SANITIZED_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define TESSARON_SANITIZED_HEAP 1
 #endif
#endif

namespace
{
thread_local bool armed = false;
thread_local rtguard::Counts counted;

inline void noteAllocation() { if (armed) ++counted.allocations; }
} // namespace

namespace rtguard
{
Scope::Scope() { counted = {}; armed = true; }
Scope::~Scope() { armed = false; }
Counts Scope::counts() const { return counted; }
} // namespace rtguard

#if TESSARON_SANITIZED_HEAP
// Under AddressSanitizer and ThreadSanitizer the sanitizer owns the heap (it
// checks every access against it), so the guard only listens: the runtime
// calls this hook for every allocation, whatever function made it.
 #include <sanitizer/allocator_interface.h>

namespace
{
void onMalloc (const volatile void*, std::size_t) { noteAllocation(); }
void onFree (const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace
#else
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

// The whole test binary allocates through these, so every path is seen:
// operator new, malloc from C code, and the framework's own allocators.
extern "C" void* malloc (std::size_t n) { noteAllocation(); return __libc_malloc (n); }
extern "C" void* calloc (std::size_t a, std::size_t b) { noteAllocation(); return __libc_calloc (a, b); }
extern "C" void* realloc (void* p, std::size_t n) { noteAllocation(); return __libc_realloc (p, n); }
extern "C" void free (void* p) { __libc_free (p); }
extern "C" int posix_memalign (void** out, std::size_t align, std::size_t n)
{
    noteAllocation();
    *out = __libc_memalign (align, n);
    return *out != nullptr ? 0 : ENOMEM;
}
extern "C" void* aligned_alloc (std::size_t align, std::size_t n) { noteAllocation(); return __libc_memalign (align, n); }

void* operator new (std::size_t n) { noteAllocation(); if (void* p = __libc_malloc (n ? n : 1)) return p; throw std::bad_alloc(); }
void* operator new[] (std::size_t n) { noteAllocation(); if (void* p = __libc_malloc (n ? n : 1)) return p; throw std::bad_alloc(); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (n ? n : 1); }
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (n ? n : 1); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
#endif

// Mutex locks: ours run first and hand over to the next in line, which under a
// sanitizer is its interceptor (so it still sees every lock), else the C library.
extern "C" int __interceptor_pthread_mutex_lock (pthread_mutex_t*) __attribute__ ((weak));
extern "C" int __interceptor_pthread_mutex_trylock (pthread_mutex_t*) __attribute__ ((weak));

namespace
{
using LockFn = int (*) (pthread_mutex_t*);

LockFn nextLock (LockFn interceptor, const char* name)
{
    return interceptor != nullptr ? interceptor : (LockFn) dlsym (RTLD_NEXT, name);
}
} // namespace

// Exported (the build hides symbols by default): the shared libraries the
// framework loads, X11 among them, must lock through the same function as
// the code linked in, or a sanitizer sees their unlocks without the locks.
extern "C" __attribute__ ((visibility ("default"))) int pthread_mutex_lock (pthread_mutex_t* m)
{
    static const LockFn real = nextLock (__interceptor_pthread_mutex_lock, "pthread_mutex_lock");
    if (armed) ++counted.locks;
    return real (m);
}

extern "C" __attribute__ ((visibility ("default"))) int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static const LockFn real = nextLock (__interceptor_pthread_mutex_trylock, "pthread_mutex_trylock");
    if (armed) ++counted.locks;
    return real (m);
}
