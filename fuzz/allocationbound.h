#pragma once
// The largest single allocation a fuzz target's readers may make for one
// input. Only what is allocated while an input is under way counts, on any
// thread of the process: the fuzzer's own start-up and bookkeeping are not
// the readers'. Past the bound the process reports the size and aborts, so
// the input is a finding, under libFuzzer, in the sanitizers' replay and in
// the ordinary build's replay alike (allocationbound.cpp sees every
// allocation in each of them).
#include <cstddef>
#include <cstdint>

namespace FuzzBound {

// Watches the allocations of one input, bounded by `bytes`.
class Watch {
public:
    explicit Watch(long long bytes);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
};

// Raises the bound of the input under way to `bytes` when that is more: for
// an input whose honest cost is known only once its header is weighed.
void Allow(long long bytes);

// The bound in force; 0 when no input is under way.
size_t Bound();

} // namespace FuzzBound

// Declares the target's bound and makes LLVMFuzzerTestOneInput watch each
// input with it; the target then defines `int FuzzOne(const uint8_t* data,
// size_t size)` in place of LLVMFuzzerTestOneInput.
#define FUZZ_ALLOCATION_BOUND(bytes)                                                                  \
    static int FuzzOne(const uint8_t* data, size_t size);                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                           \
    {                                                                                                 \
        const FuzzBound::Watch watch(bytes);                                                          \
        return FuzzOne(data, size);                                                                   \
    }
