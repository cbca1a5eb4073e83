#!/usr/bin/env bash
# The checks a newcomer's editor would make: every C++ source file formatted
# as .clang-format says, and clang-tidy's checks of .clang-tidy passing with
# warnings as errors. Uses the release build's compile_commands.json, so it
# runs after scripts/test.sh. With --quick only the layers and the format.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
cd "$top"
for tool in clang-format clang-tidy run-clang-tidy; do
    command -v "$tool" >/dev/null || {
        echo "lint: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 2
    }
done
mapfile -t files < <(git ls-files '*.cpp' '*.h')

echo "== layers"
# A folder includes only itself and the folders below it; only shell/ uses
# Qt Widgets. The engine's rooms: matching and extraction on core alone, the
# cache on matching, the run on all three; report (the words of the engine's
# failures) on the run; then commands (what the window's buttons do), results
# (the exports and their commands), and shell.
below() {
    case "$1" in
        core) echo "" ;;
        match | extract | filelist) echo "core" ;;
        cache) echo "core match" ;;
        search) echo "core match extract cache" ;;
        report) echo "core match extract cache search" ;;
        commands) echo "core match extract cache search report filelist" ;;
        results) echo "core match extract cache search report filelist commands" ;;
        shell) echo "core match extract cache search report filelist commands results" ;;
    esac
}
bad=0
for dir in core match extract cache search report filelist commands results shell; do
    allowed=" $dir $(below "$dir") "
    while IFS= read -r line; do
        file=${line%%:*}
        to=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<< "$line")
        if [[ "$allowed" != *" $to "* ]]; then
            echo "lint: $file includes $to/, which is not below $dir/" >&2
            bad=1
        fi
    done < <(grep -rn -E '#include "[a-z]+/' "src/$dir" || true)
    if [ "$dir" != shell ] && grep -rln -E '#include <Q(Widget|Application|MessageBox|FileDialog|tWidgets|PushButton|Label|TreeView|AbstractItemView|DesktopServices|Clipboard|GuiApplication|Screen)' "src/$dir"; then
        echo "lint: the files above in src/$dir use the window system" >&2
        bad=1
    fi
done
# The window's own words stay out of the engine.
if grep -rn -E 'You forgot to input|"Done\."|could not be searched:|with text recognition\?' src/match src/extract src/cache src/search; then
    echo "lint: the lines above hold the window's words in the engine" >&2
    bad=1
fi
# So do the words of why a file could not be read: the engine carries a
# Failure, and src/report/ alone words it.
reasons='"[^"]*(could not be started|took too long and was stopped|password-protected|none of the %1 passwords|not a PDF|cannot be read: |damaged or not a PDF|wrote no text|was cut short|wrote more than|language data for|could not be turned into a picture|text recognition failed|the size of its pages|did not come out|are not at hand|no text layer|drawings only|pages without text|Text recognition needs|does not answer|not a list of text recognition|recognition language)'
if grep -rn -E "$reasons" src/match src/extract src/cache src/search; then
    echo "lint: the lines above word a reason in the engine (src/report/ words them)" >&2
    bad=1
fi
# tessaly-search is the engine alone, and the words of its failures: no
# command, model, pointer or window.
if grep -n -E '#include "(commands|results|shell)/' cli/*.cpp cli/*.h; then
    echo "lint: cli/ includes the lines above, which are not the engine" >&2
    bad=1
fi
engine=build/release/bin/tessaly-search
if [ -x "$engine" ] && command -v nm >/dev/null; then
    window=$(nm -C "$engine" | grep -E 'ListModel|ResultsModel|SearchCommand|MousePointer|Platform' || true)
    if [ -n "$window" ]; then
        head -5 <<< "$window" >&2
        echo "lint: $engine holds $(wc -l <<< "$window") symbols of the window's code (the first above)" >&2
        bad=1
    fi
fi
[ "$bad" -eq 0 ] || exit 1

echo "== format check of ${#files[@]} files"
clang-format --dry-run --Werror "${files[@]}"

# --quick: the layers and the format only, in seconds.
if [ "${1:-}" = "--quick" ]; then
    echo "lint: layers and format of ${#files[@]} files are right"
    exit 0
fi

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
