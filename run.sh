#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, then starts the application.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/build.sh
exec "${BUILD_DIR:-build}/src/app/brevant-photo-culling"
