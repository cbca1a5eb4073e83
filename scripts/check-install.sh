#!/usr/bin/env bash
# Checks an installed Tessaly tree: the programs in bin/ with their libraries,
# the samples in share/tessaly where the installed program looks for them,
# what a desktop and a software centre need to list and show the program, the
# manual pages, and the converter beside the program winning over the PATH.
#
# Usage: check-install.sh ROOT VERSION [BUILD]
#   ROOT     the folder holding usr/: a DESTDIR or an unpacked package
#   VERSION  the version tessaly-search must report
#   BUILD    when given, first `cmake --install` this build folder into ROOT
set -euo pipefail

root="$1"
version="$2"
build="${3:-}"
prefix=/usr
base="$root$prefix"
programdir="$base/bin"
datadir="$base/share/tessaly"

fail() {
    echo "check-install: $*" >&2
    exit 1
}

if [ -n "$build" ]; then
    rm -rf "$root"
    DESTDIR="$root" "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" > /dev/null
fi

for program in tessaly tessaly-search; do
    [ -f "$programdir/$program" ] && [ ! -L "$programdir/$program" ] && [ -x "$programdir/$program" ] ||
        fail "$prefix/bin/$program is not an executable file"
    if missing="$(ldd "$programdir/$program" | grep 'not found')"; then
        fail "$program needs libraries that are not installed: $missing"
    fi
done
# Only the programs are executable: the data is not.
if stray="$(find "$base" -type f -perm /111 ! -path "$programdir/*" | grep .)"; then
    fail "executable files outside $prefix/bin: $stray"
fi

samples=("$datadir"/Samples/*.pdf)
[ -f "${samples[0]}" ] || fail "no sample PDFs in $datadir/Samples"
for pdf in "${samples[@]}"; do
    [ "$(head -c 5 "$pdf")" = "%PDF-" ] || fail "$pdf is not a PDF"
done

desktop="$base/share/applications/tessaly.desktop"
[ -f "$desktop" ] || fail "no menu entry $prefix/share/applications/tessaly.desktop"
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
icon_name="$(sed -n 's/^Icon=//p' "$desktop")"
[ -x "$base/bin/$exec_name" ] || fail "the menu entry starts '$exec_name', which is not in $prefix/bin"
metainfo=("$base"/share/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no AppStream data in $prefix/share/metainfo"
grep -q "<launchable type=\"desktop-id\">tessaly.desktop</launchable>" "${metainfo[0]}" ||
    fail "${metainfo[0]} does not name the menu entry tessaly.desktop"
for program in tessaly tessaly-search; do
    page=("$base/share/man/man1/$program.1"*)
    [ -f "${page[0]}" ] || fail "no manual page $program(1)"
done

icons="$base/share/icons/hicolor"
[ -f "$icons/scalable/apps/$icon_name.svg" ] || fail "no scalable icon $icon_name.svg"
grep -q '<svg' "$icons/scalable/apps/$icon_name.svg" || fail "$icon_name.svg is not an SVG"
for size in 16 32 48 64 128 256; do
    png="$icons/${size}x${size}/apps/$icon_name.png"
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is not a PNG"
    # Width and height: the first two big-endian words of the IHDR chunk.
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -v -tu1 -j16 -N8 "$png")
    width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
    height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
    [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
        fail "the ${size}x${size} icon is ${width}x${height}"
done

reported="$("$base/bin/tessaly-search" --version)"
[ "$reported" = "tessaly-search $version" ] ||
    fail "tessaly-search --version says '$reported', expected 'tessaly-search $version'"

# The real converter from the PATH, over the installed samples.
status=0
found="$("$base/bin/tessaly-search" salad "$datadir/Samples")" || status=$?
[ "$status" = 0 ] || fail "searching the installed samples ended with status $status"
grep -qF "$datadir/Samples/" <<< "$found" ||
    fail "searching the installed samples found nothing: $found"

# A converter beside the program wins over the PATH.
cleanup() { rm -f "$programdir/pdftotext64" "$programdir/pdftotext32"; }
trap cleanup EXIT
for name in pdftotext64 pdftotext32; do
    printf '#!/bin/sh\nprintf "converted beside the program\\n\\f"\n' > "$programdir/$name"
    chmod 755 "$programdir/$name"
done
found="$("$base/bin/tessaly-search" "beside the program" "${samples[0]}")" ||
    fail "a search did not use the converter beside the program"
grep -q "converted beside the program" <<< "$found" ||
    fail "a search did not use the converter beside the program: $found"

echo "check-install: $root$prefix is a complete Tessaly $version"
