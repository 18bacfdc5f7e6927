#!/usr/bin/env bash
# Installs every Debian package Varolune needs to build, test and run, when
# missing. Quiet and idempotent: a machine that has them all asks nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
  libqt6sql6-sqlite libqt6svg6
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libglib2.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly timgm6mb-soundfont
  libpugixml-dev libexpat1-dev
  libseccomp-dev libseccomp2
  xvfb xauth x11-apps xclip xdotool
  libxcb1-dev libx11-dev libsm-dev libice-dev
  breeze-icon-theme
  libjpeg-turbo-progs libturbojpeg0-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev
  libmagick++-6.q16-dev
  imagemagick
  fonts-dejavu-core
  ccache
  fuse3 libfuse3-dev
)

# The fuzz targets' sanitizer builds (fuzz/replay.sh, fuzz/run.sh): clang,
# its sanitizer, fuzzer and coverage runtimes, and LLVM's coverage tools.
SANITIZER_PACKAGES=(clang libclang-rt-14-dev llvm)
if [ "${1:-}" = --sanitizers ]; then shift; PACKAGES+=("${SANITIZER_PACKAGES[@]}"); fi

# Callers may name further packages they alone need.
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
