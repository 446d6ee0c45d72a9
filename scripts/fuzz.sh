#!/usr/bin/env bash
# Builds the decoding fuzz target with clang (libFuzzer + AddressSanitizer +
# UBSan) into build-fuzz/ and runs it for FUZZ_SECONDS (default 60) from the
# seed corpus in tests/fuzz/corpus. Run after test.sh.
#
# New inputs that the run finds go to build-fuzz/corpus (the seeds in the
# repository are only read); an input that fails is written to
# build-fuzz/artifacts/ and the script fails. To replay one:
#   build-fuzz/tests/fuzz/decode_fuzz build-fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_TO_RUN=${FUZZ_SECONDS:-60}
CLANG_CXX=${CLANG_CXX:-$(command -v clang++-14 || command -v clang++)}

LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

echo "== fuzz target: configure and build in $DIR ($(date -u +%H:%M:%S))"
cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$CLANG_CXX" \
  -DCULL_FUZZ=ON -DCULL_BUILD_APP=OFF -DCULL_BUILD_TESTS=OFF -DCULL_BUILD_BENCH=OFF \
  "${LAUNCHER[@]}" >/dev/null
cmake --build "$DIR" --target decode_fuzz make_heif_seeds

echo "== fuzzing the decoders for ${SECONDS_TO_RUN} s ($(date -u +%H:%M:%S))"
mkdir -p "$DIR/corpus" "$DIR/artifacts"
# A small HEIC and AVIF for the HEIF route, made by this machine's encoders.
ASAN_OPTIONS=detect_leaks=0 "$DIR/tests/fuzz/make_heif_seeds" "$DIR/heif-seeds"
# One input may take a few seconds under the sanitizers; a hang or a runaway
# allocation is a finding.
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$DIR/tests/fuzz/decode_fuzz" -max_total_time="$SECONDS_TO_RUN" -timeout=20 -rss_limit_mb=3072 \
  -max_len=16384 -print_final_stats=1 -artifact_prefix="$DIR/artifacts/" \
  "$DIR/corpus" tests/fuzz/corpus "$DIR/heif-seeds"
echo "== fuzzing done ($(date -u +%H:%M:%S))"
