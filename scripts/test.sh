#!/usr/bin/env bash
# Sets everything up, builds Tessaly with warnings as errors and runs the whole
# test suite. With --sanitize the build uses AddressSanitizer and
# UndefinedBehaviorSanitizer instead of the Release build.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"

if [ "${1:-}" = "--sanitize" ]; then
    preset=sanitize
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
    preset=release
fi
bash "$top/scripts/build.sh" "$preset"
cd "$top"
if ! ctest --preset "$preset" --parallel "$(nproc)"; then
    # LeakSanitizer itself can crash while it stops the threads of a program
    # that is exiting ("Tracer caught signal 11"); that says nothing about our
    # code, so such tests run once more. A leak it finds still fails.
    log="$top/build/$preset/Testing/Temporary/LastTest.log"
    if [ "$preset" = sanitize ] && grep -q "LeakSanitizer has encountered a fatal error" "$log" &&
        ! grep -q "ERROR: LeakSanitizer: detected memory leaks\|ERROR: AddressSanitizer\|runtime error:\|^FAIL!" "$log"; then
        echo "test.sh: LeakSanitizer crashed in a test's exit; running the failed tests again" >&2
        ctest --preset "$preset" --rerun-failed --output-on-failure
    else
        exit 1
    fi
fi
