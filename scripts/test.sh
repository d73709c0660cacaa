#!/bin/sh
# SPDX-License-Identifier: MIT
#   scripts/test.sh           every test (CI's command): installs what is missing, checks the
#                             habits (scripts/lint.sh), builds and runs every test of the normal
#                             tree, then the unit tests and the fuzz targets (20000 inputs each,
#                             fixed seed) in the sanitizer tree, then the tests of the program's
#                             threads in the thread sanitizer tree where its Qt has been built
#                             (scripts/build-tsan.sh builds it once), then, where Qt for Windows
#                             has been built, the Windows build's tests under Wine. The package tests install
#                             the package into throwaway roots, as root.
#   scripts/test.sh --quick   the unit and widget tests only, with no more than the build's packages
# Every phase runs even after one has failed; the end lists each phase's result (passed, skipped
# with its reason said above, or FAILED) and time, and the exit status is non-zero if any failed. Safe to run again.
set -u
cd "$(dirname "$0")/.." || exit 1

summary=""
failed=0
# A phase that could not run here, having said why, ends with this status.
skipped_status=77

# phase NAME COMMAND...: runs the command, and notes its result and time.
phase() {
    name=$1
    shift
    echo "=== $name"
    start=$(date +%s)
    status=0
    "$@" || status=$?
    case $status in
    0) result=passed ;;
    "$skipped_status") result=skipped ;;
    *) result=FAILED; failed=1 ;;
    esac
    summary="$summary$(printf '%-10s %-7s %5ss' "$name" "$result" "$(($(date +%s) - start))")
"
}

# Called through phase, which shellcheck does not follow.
# shellcheck disable=SC2317
run_ctest() {
    (cd "$1" && shift && ctest --output-on-failure --timeout 600 -j2 "$@")
}

# Like Qt for Windows, the thread sanitizer's Qt takes long to build (40 minutes on 2 cores):
# built once by scripts/build-tsan.sh, and until then its phase says it is skipped.
# shellcheck disable=SC2317
tsan_tests() {
    if scripts/qt-tsan.sh --check; then
        scripts/build-tsan.sh && run_ctest build-tsan
    else
        echo "Thread sanitizer tests skipped: its Qt is not built; scripts/build-tsan.sh builds it (about 40 minutes on 2 cores, once)."
        return "$skipped_status"
    fi
}

# shellcheck disable=SC2317
windows_tests() {
    if scripts/windows/qt-windows.sh --check; then
        scripts/test-windows.sh
    else
        echo "Windows tests skipped: $(scripts/windows/qt-windows.sh --missing)"
        return "$skipped_status"
    fi
}

case "${1:-}" in
--quick)
    phase set-up scripts/install-deps.sh --quick
    phase build env CLUEWICK_SYSTEM_TESTS=OFF scripts/build.sh
    phase tests run_ctest build -L '^(unit|widget)$'
    ;;
"")
    phase set-up scripts/install-deps.sh
    phase lint scripts/lint.sh
    phase build scripts/build.sh
    phase tests run_ctest build
    phase fuzz-build scripts/build-fuzz.sh
    phase fuzz run_ctest build-fuzz
    phase tsan tsan_tests
    phase windows windows_tests
    ;;
*)
    echo "usage: scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac

echo "=== Results"
printf '%s' "$summary"
exit "$failed"
