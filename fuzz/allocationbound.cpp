#include "allocationbound.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARO_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VARO_FUZZ_ASAN 1
#endif

#ifdef VARO_FUZZ_ASAN
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace FuzzBound {
namespace {

std::atomic<size_t> g_bound{0};

// Called with every allocation's size; nothing here may allocate.
void Check(size_t size)
{
    const size_t bound = g_bound.load(std::memory_order_relaxed);
    if (bound == 0 || size <= bound)
        return;
    char line[160];
    const int n = std::snprintf(line, sizeof line,
                                "allocation of %zu bytes past the target's bound of %zu bytes\n", size, bound);
    (void)!::write(2, line, size_t(n));
#ifdef VARO_FUZZ_ASAN
    __sanitizer_print_stack_trace();
#endif
    std::abort();
}

#ifdef VARO_FUZZ_ASAN
// The sanitizer's allocator calls these after each allocation it made, and
// before each free (it takes both or neither).
void Allocated(const volatile void*, size_t size) { Check(size); }
void Freed(const volatile void*) {}

const bool g_hooked = [] {
    if (__sanitizer_install_malloc_and_free_hooks(&Allocated, &Freed) == 0)
        std::abort();
    return true;
}();
#endif

} // namespace

Watch::Watch(long long bytes)
{
    g_bound.store(size_t(bytes > 0 ? bytes : 1));
}

Watch::~Watch()
{
    g_bound.store(0);
}

void Allow(long long bytes)
{
    size_t now = g_bound.load();
    while (now != 0 && size_t(bytes) > now && !g_bound.compare_exchange_weak(now, size_t(bytes))) {
    }
}

size_t Bound()
{
    return g_bound.load();
}

} // namespace FuzzBound

#ifndef VARO_FUZZ_ASAN
// Without a sanitizer the C library's allocator is called through these:
// each asks the bound first, then hands over to the library's own, so what
// they return is freed by the library's free as ever.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);

void* malloc(size_t size) noexcept
{
    FuzzBound::Check(size);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    size_t bytes = 0;
    if (!__builtin_mul_overflow(count, size, &bytes))
        FuzzBound::Check(bytes);
    return __libc_calloc(count, size);
}

void* realloc(void* at, size_t size) noexcept
{
    FuzzBound::Check(size);
    return __libc_realloc(at, size);
}

void* reallocarray(void* at, size_t count, size_t size) noexcept
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    FuzzBound::Check(bytes);
    return __libc_realloc(at, bytes);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    FuzzBound::Check(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    FuzzBound::Check(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    FuzzBound::Check(size);
    void* at = __libc_memalign(alignment, size);
    if (!at)
        return ENOMEM;
    *out = at;
    return 0;
}

void* valloc(size_t size) noexcept
{
    FuzzBound::Check(size);
    return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept
{
    FuzzBound::Check(size);
    return __libc_pvalloc(size);
}
}
#endif
