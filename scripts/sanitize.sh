#!/usr/bin/env bash
# Builds the program and its whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (or $BUILD_DIR) and runs every
# test through CTest. Any report fails the test it came from: undefined
# behaviour aborts instead of going on. The build is heavy, so it takes few
# jobs unless JOBS says otherwise; arguments go to ctest (e.g. -R settings).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-asan}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Light optimisation and line tables only: reports still name file and line,
# and the build costs about half of a release build with full debug info.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" \
  -DVAROLUNE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
rm -f "$BUILD_DIR"/*_autogen/timestamp
cmake --build "$BUILD_DIR" -- -j"${JOBS:-2}"

# Leaks are not looked for: Qt, fontconfig and GStreamer keep process-wide
# allocations until exit by design, which would drown every real report.
# An allocation too large to hold must fail as it does without the sanitizer
# (the effects window reports it), not abort the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j"${TEST_JOBS:-3}" --timeout 900 "$@"
