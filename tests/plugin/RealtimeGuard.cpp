// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RealtimeGuard.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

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

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = (Fn) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    if (armed) ++counted.locks;
    return real (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = (Fn) dlsym (RTLD_NEXT, "pthread_mutex_trylock");
    if (armed) ++counted.locks;
    return real (m);
}
