#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Paths below the tree are hashed relative to it, so other checkouts hit the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# Nor is the build folder hashed: another work tree's objects serve this one
# (their debug information names the folder they were built in).
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
# AUTOMOC under Ninja does not notice a Q_OBJECT class added to an existing
# library, which then fails to link in an incremental build. Make it look
# again; unchanged moc output is not rewritten, so nothing is recompiled.
rm -f "$BUILD_DIR"/*_autogen/timestamp
cmake --build "$BUILD_DIR" -- -j"${JOBS:-$(nproc)}"
