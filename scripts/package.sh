#!/usr/bin/env bash
# Builds the Debian package from the already built tree (run after test.sh or
# build.sh; nothing is compiled here), unpacks it into a scratch folder and
# checks what it would install: both programs answer --version from there
# (the window program without any display), the desktop entry and the
# AppStream metainfo validate, the manual pages render without warnings, the
# icons are PNGs of their sizes and the bash completion parses.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}

rm -f "$BUILD_DIR"/brevant-photo-culling_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/brevant-photo-culling_*.deb)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Section Maintainer Depends

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
root=$scratch/usr

# No display: --version and --help must not need one.
env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/brevant-cull" --version
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/bin/brevant-photo-culling" --version
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/bin/brevant-photo-culling" --help >/dev/null

desktop-file-validate "$root"/share/applications/*.desktop
appstreamcli validate --no-net "$root"/share/metainfo/*.metainfo.xml

for page in brevant-cull brevant-photo-culling; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then echo "$page.1: $warnings" >&2; exit 1; fi
done

for size in 48 128 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/com.brevant.PhotoCulling.png
  file -b "$icon" | grep -q "PNG image data, $size x $size" || { echo "bad icon: $icon" >&2; exit 1; }
done
test -s "$root/share/icons/hicolor/scalable/apps/com.brevant.PhotoCulling.svg"
bash -n "$root/share/bash-completion/completions/brevant-cull"

echo "== package checks passed"
