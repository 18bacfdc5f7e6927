#!/usr/bin/env bash
# Builds the ID3 tag reader's fuzz target (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it. Run by hand; CI does not run it.
#
#   fuzz/run.sh [seconds] [workers] [more libFuzzer options...]
#
# Defaults: 600 seconds, 4 workers (libFuzzer's fork mode); 0 workers runs a
# single process, which prints its final figures (runs, execs/s, peak memory).
# The corpus grows in build-fuzz/corpus (FUZZ_OUT moves it). An input that
# crashes lands in build-fuzz/crashes and becomes a case of tests/tags once
# the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-14-dev
RUN_SECONDS=${1:-600}
WORKERS=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
OUT=${FUZZ_OUT:-build-fuzz}
mkdir -p "$OUT/corpus" "$OUT/crashes"

# shellcheck disable=SC2046 # pkg-config's flags are meant to split
clang++ -std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -DQT_NO_KEYWORDS -Isrc $(pkg-config --cflags Qt6Core) \
  fuzz/id3tagger_fuzz.cpp \
  src/tags/id3tagger.cpp src/tags/id3tagger_edit.cpp src/tags/id3text.cpp src/tags/id3genres.cpp \
  $(pkg-config --libs Qt6Core) -o "$OUT/id3tagger_fuzz"

# Inputs up to 16 KiB; no single allocation may pass 4 MB, far above what an
# input that small can honestly need.
exec "$OUT/id3tagger_fuzz" \
  -fork="$WORKERS" -max_total_time="$RUN_SECONDS" -max_len=16384 -malloc_limit_mb=4 \
  -timeout=5 -dict=fuzz/id3.dict -artifact_prefix="$OUT/crashes/" -print_final_stats=1 \
  "$@" "$OUT/corpus" fuzz/seeds
