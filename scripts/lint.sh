#!/usr/bin/env bash
# The checks a newcomer's editor would make: every C++ source file formatted
# as .clang-format says, and clang-tidy's checks of .clang-tidy passing with
# warnings as errors. Uses the release build's compile_commands.json, so it
# runs after scripts/test.sh.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
for tool in clang-format clang-tidy run-clang-tidy; do
    command -v "$tool" >/dev/null || {
        echo "lint: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 2
    }
done
mapfile -t files < <(git ls-files '*.cpp' '*.h')

echo "== format check of ${#files[@]} files"
clang-format --dry-run --Werror "${files[@]}"

echo "== clang-tidy"
[ -f build/release/compile_commands.json ] || bash scripts/build.sh release
# Only our own translation units: the build's generated files are Qt's.
run-clang-tidy -p build/release -j "$(nproc)" -quiet \
    "$top/(src|cli|app|tests|tools|bench|fuzz)/.*\.cpp$" > build/lint.log 2>&1 || {
    grep -E "(warning|error):" build/lint.log | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
    echo "lint: clang-tidy found the problems above" >&2
    exit 1
}
echo "lint: ${#files[@]} files formatted, clang-tidy clean"
