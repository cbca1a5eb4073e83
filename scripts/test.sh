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
ctest --preset "$preset" --parallel "$(nproc)"
