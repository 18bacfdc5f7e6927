#!/usr/bin/env bash
# Builds one fuzz target as a libFuzzer program under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, in build-fuzz/) and runs it. Run by
# hand; CI replays the seeds and past findings as ordinary tests instead.
#
#   fuzz/run.sh                 lists the targets
#   fuzz/run.sh NAME [seconds] [workers] [more libFuzzer options...]
#
# Defaults: 600 seconds, 2 workers (libFuzzer's fork mode); 0 workers runs a
# single process, which prints its final figures (runs, coverage, peak
# memory). The corpus grows in build-fuzz/corpus/NAME. A crash, a sanitizer
# report, an input that takes too long or an allocation past the target's
# bound lands in build-fuzz/findings/NAME; once the fault is mended it goes
# into fuzz/findings/NAME, which the tests replay.
set -euo pipefail
cd "$(dirname "$0")/.."

targets() { for f in fuzz/*_fuzz.cpp; do basename "$f" _fuzz.cpp; done; }
if [ $# -eq 0 ]; then
  targets
  exit 0
fi
NAME=$1
if [ ! -f "fuzz/${NAME}_fuzz.cpp" ]; then
  echo "no fuzz target $NAME; there are:" >&2
  targets >&2
  exit 2
fi
RUN_SECONDS=${2:-600}
WORKERS=${3:-2}
shift $(( $# < 3 ? $# : 3 ))

# Inputs no larger than the readers need to reach every branch, and bounds
# far above what an input that small can honestly cost: a process past
# rss_limit_mb or an input that takes longer than timeout seconds is a
# finding like any crash. A single allocation past what the target's readers
# honestly ask for at once is one too: each target sets that bound itself
# (FUZZ_ALLOCATION_BOUND, fuzz/allocationbound.h), counted only while an
# input is under way, so libFuzzer's own allocations are not charged to it,
# and the same in both replays; a target without one has it here.
case $NAME in
  id3tagger)     LIMITS=(-max_len=16384 -timeout=5) ;;
  pictureweight) LIMITS=(-max_len=16384 -timeout=5) ;;
  jpeg)          LIMITS=(-max_len=32768 -timeout=10 -rss_limit_mb=3072) ;;
  mpegaudio)     LIMITS=(-max_len=32768 -timeout=5) ;;
  xmlfile)       LIMITS=(-max_len=8192 -malloc_limit_mb=512 -timeout=10) ;;
  decoderanswer) LIMITS=(-max_len=4096 -timeout=5) ;;
  conversions)   LIMITS=(-max_len=16384 -timeout=10) ;;
  *)             LIMITS=(-max_len=16384 -malloc_limit_mb=64 -timeout=5) ;;
esac

scripts/deps.sh --sanitizers
OUT=${FUZZ_OUT:-build-fuzz}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVAROLUNE_FUZZ=ON -DVAROLUNE_BUILD_TESTS=OFF -DVAROLUNE_BUILD_BENCH=OFF >/dev/null
cmake --build "$OUT" --target "${NAME}_fuzz" makeseeds -- -j"${JOBS:-3}"
export QT_QPA_PLATFORM=offscreen
ASAN_OPTIONS=detect_leaks=0 "$OUT/fuzz/makeseeds" "$OUT/fuzz/seeds" >/dev/null

mkdir -p "$OUT/corpus/$NAME" "$OUT/findings/$NAME"
DICT=()
[ -f "fuzz/$NAME.dict" ] && DICT=(-dict="fuzz/$NAME.dict")
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
SEEDS=("$OUT/fuzz/seeds/$NAME")
[ -d "fuzz/seeds/$NAME" ] && SEEDS+=("fuzz/seeds/$NAME")
exec "$OUT/fuzz/${NAME}_fuzz" \
  -fork="$WORKERS" -max_total_time="$RUN_SECONDS" -rss_limit_mb=2048 "${LIMITS[@]}" "${DICT[@]}" \
  -artifact_prefix="$OUT/findings/$NAME/" -print_final_stats=1 \
  "$@" "$OUT/corpus/$NAME" "${SEEDS[@]}"
