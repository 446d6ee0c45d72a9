#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test the project.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libvips-dev libraw-dev libtiff-dev libstb-dev
  libopencv-core-dev libopencv-imgproc-dev
  libicu-dev nlohmann-json3-dev libsqlite3-dev
  libexiv2-dev  # XMP out, shooting data in (src/metadata)
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  clang-14 libclang-rt-14-dev  # the decoders' fuzz target (libFuzzer), scripts/fuzz.sh
  libheif-dev  # tests write HEIF files with rotation boxes and several images
  librsvg2-bin  # renders the icon's PNG sizes at build time
  dpkg-dev file desktop-file-utils appstream man-db  # the .deb and its checks, scripts/package.sh
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All build dependencies are installed."
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
