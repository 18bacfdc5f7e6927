#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest; then
# replays the fuzz targets' seeds and findings under the sanitizers, in a
# clang build of their own (fuzz/replay.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)")
fuzz/replay.sh
