#!/usr/bin/env bash
# Replays every fuzz target's seeds and past findings under AddressSanitizer
# and UndefinedBehaviorSanitizer: a clang build of the targets and of all the
# code they link, in build-fuzz-replay/ (or $FUZZ_REPLAY_DIR). Each replay
# also counts, with clang's source-based coverage, the functions its seeds
# reach, and fails when one it is meant to reach (fuzz/NAME.reach) is never
# entered. Run by scripts/test.sh, so CI runs it; fails on a sanitizer
# report, a broken promise and a seed set that no longer reaches its checks.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --sanitizers
OUT=${FUZZ_REPLAY_DIR:-build-fuzz-replay}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
COVERAGE="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" \
  "-DCMAKE_CXX_FLAGS=$FLAGS $COVERAGE" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined -fprofile-instr-generate" \
  -DVAROLUNE_FUZZ_REACH=ON -DVAROLUNE_BUILD_TESTS=ON -DVAROLUNE_BUILD_BENCH=OFF >/dev/null
cmake --build "$OUT" --target fuzz_replays -- -j"${JOBS:-$(nproc)}"
cd "$OUT"
rm -f fuzz/*.reached
status=0
ctest -R '^fuzz_' --output-on-failure -j"$(nproc)" || status=$?
echo "What each target's seeds and findings reached, replayed under the sanitizers:"
cat fuzz/*.reached 2>/dev/null || true
exit $status
