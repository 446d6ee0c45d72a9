#!/usr/bin/env bash
# Builds the project under sanitizers and runs tests there; run after test.sh.
#
#   scripts/sanitize.sh asan   AddressSanitizer + UBSan over the whole suite (build-asan/)
#   scripts/sanitize.sh tsan   ThreadSanitizer over the suites of our own threaded
#                              code (build-tsan/): the analysis task pool, the
#                              export's concurrent copies, the history appends,
#                              the display threads
#   scripts/sanitize.sh        both
#
# Any finding ends the test that meets it (the builds use -fno-sanitize-recover),
# so a finding is a failed test. Suppressions, each with its reason, are in
# scripts/sanitizers/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SUPP=$ROOT/scripts/sanitizers

# -O1 with line tables: the sanitizers' usual level, and much quicker to
# compile than the release flags; asserts stay on.
FLAGS=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1")
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

stage() { echo "== $* ($(date -u +%H:%M:%S))"; }

run_asan() {
  local dir=${ASAN_BUILD_DIR:-build-asan}
  stage "AddressSanitizer + UBSan: configure and build in $dir"
  cmake -S . -B "$dir" -G Ninja "${FLAGS[@]}" \
    -DCULL_SANITIZE=address,undefined -DCULL_BUILD_BENCH=OFF "${LAUNCHER[@]}" >/dev/null
  cmake --build "$dir"
  stage "AddressSanitizer + UBSan: the whole suite"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1 \
  LSAN_OPTIONS=suppressions=$SUPP/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$dir" -j2 --output-on-failure --timeout 900
}

run_tsan() {
  local dir=${TSAN_BUILD_DIR:-build-tsan}
  # Only the engine: ThreadSanitizer cannot see the futex-based locks inside
  # Debian's Qt and GLib, so over the window's code it reports races that are
  # not ours.
  local suites=(analysis_tests export_tests history_tests workers_tests)
  stage "ThreadSanitizer: configure and build ${suites[*]} in $dir"
  cmake -S . -B "$dir" -G Ninja "${FLAGS[@]}" \
    -DCULL_SANITIZE=thread -DCULL_BUILD_APP=OFF -DCULL_BUILD_BENCH=OFF "${LAUNCHER[@]}" >/dev/null
  cmake --build "$dir" --target "${suites[@]}"
  stage "ThreadSanitizer: ${suites[*]}"
  # The corpus shoot of RAW+JPEG pairs develops sixteen real DNGs: LibRaw's
  # work, not our threads (the other pairs tests cover those), and minutes
  # under ThreadSanitizer.
  local skip="AnalyzePairs.CorpusShootIsItsRawsAlone"
  local failed=0
  for suite in "${suites[@]}"; do
    local binary
    binary=$(find "$dir/tests" -type f -name "$suite" -perm -u+x | head -n 1)
    echo "-- $suite"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPP/tsan.supp" \
    CULL_SHARED_CORPUS="$ROOT/../shared/corpus" \
      "$binary" --gtest_brief=1 "--gtest_filter=-$skip" || failed=1
  done
  return $failed
}

case "${1:-all}" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  all) run_asan; run_tsan ;;
  *) echo "usage: scripts/sanitize.sh [asan|tsan|all]" >&2; exit 2 ;;
esac
stage "sanitizers done"
