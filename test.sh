#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, then builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --timeout 900
