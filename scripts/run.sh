#!/usr/bin/env bash
# Installs what is missing, builds, and starts Varolune (under Xvfb when there
# is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
BIN="${BUILD_DIR:-build}/varolune"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$BIN" "$@"
fi
exec "$BIN" "$@"
