#pragma once
// A promise of the reader under fuzzing: when it breaks, the input is a
// finding, and the line says which promise.
#include "allocationbound.h"

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(promise)                                                                          \
    do {                                                                                             \
        if (!(promise)) {                                                                            \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #promise);       \
            std::abort();                                                                            \
        }                                                                                            \
    } while (false)
