#pragma once
// A promise of the reader under fuzzing: when it breaks, the input is a
// finding, and the line says which promise.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define FUZZ_CHECK(promise)                                                                          \
    do {                                                                                             \
        if (!(promise)) {                                                                            \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #promise);       \
            std::abort();                                                                            \
        }                                                                                            \
    } while (false)

namespace FuzzBound {

// "-malloc_limit_mb=N" for libFuzzer, "max_allocation_size_mb=N" for
// AddressSanitizer: made at compile time, as the sanitizer reads its options
// before anything runs.
constexpr std::array<char, 64> Text(const char* name, long long bytes)
{
    std::array<char, 64> out{};
    size_t at = 0;
    for (; name[at]; ++at)
        out[at] = name[at];
    const long long mb = (bytes + (1 << 20) - 1) >> 20;
    char digits[24] = {};
    int n = 0;
    for (long long v = mb; n == 0 || v > 0; v /= 10)
        digits[n++] = char('0' + v % 10);
    while (n > 0)
        out[at++] = digits[--n];
    return out;
}

// libFuzzer's arguments with `flag` added, unless one of its name is there.
inline void AddFlag(int* argc, char*** argv, const char* flag, size_t nameLength)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], flag, nameLength) == 0)
            return;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(const_cast<char*>(flag));
    args.push_back(nullptr);
    *argv = args.data();
    ++*argc;
}

} // namespace FuzzBound

// The largest single allocation a target's readers honestly make: one past
// it is a finding, when fuzzing and in the sanitizers' replay alike.
#define FUZZ_ALLOCATION_BOUND(bytes)                                                                  \
    namespace {                                                                                       \
    constexpr auto kFuzzMallocLimit = FuzzBound::Text("-malloc_limit_mb=", (bytes));                  \
    constexpr auto kFuzzAsanOptions = FuzzBound::Text("max_allocation_size_mb=", (bytes));            \
    }                                                                                                 \
    extern "C" const char* __asan_default_options() { return kFuzzAsanOptions.data(); }               \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                      \
    {                                                                                                 \
        FuzzBound::AddFlag(argc, argv, kFuzzMallocLimit.data(), std::strlen("-malloc_limit_mb="));    \
        return 0;                                                                                     \
    }
