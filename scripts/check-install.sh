#!/usr/bin/env bash
# Checks an installed Tessaly tree: what a desktop needs to list and show the
# program, the programs started through their links in bin/, and the program
# folder rule (a link must not move the folder where the program looks for its
# samples and its converter).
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
programdir="$base/lib/tessaly"

fail() {
    echo "check-install: $*" >&2
    exit 1
}

if [ -n "$build" ]; then
    rm -rf "$root"
    DESTDIR="$root" "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" > /dev/null
fi

for program in tessaly tessaly-search; do
    link="$base/bin/$program"
    [ -L "$link" ] || fail "$prefix/bin/$program is not a link into the program folder"
    [ "$(readlink -f "$link")" = "$(readlink -f "$programdir/$program")" ] ||
        fail "$prefix/bin/$program points to $(readlink "$link")"
    [ -f "$programdir/$program" ] && [ ! -L "$programdir/$program" ] && [ -x "$programdir/$program" ] ||
        fail "$programdir/$program is not an executable file"
    if missing="$(ldd "$programdir/$program" | grep 'not found')"; then
        fail "$program needs libraries that are not installed: $missing"
    fi
done

samples=("$programdir"/Samples/*.pdf)
[ -f "${samples[0]}" ] || fail "no sample PDFs in $programdir/Samples"
for pdf in "${samples[@]}"; do
    [ "$(head -c 5 "$pdf")" = "%PDF-" ] || fail "$pdf is not a PDF"
done

desktop="$base/share/applications/tessaly.desktop"
[ -f "$desktop" ] || fail "no menu entry $prefix/share/applications/tessaly.desktop"
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
icon_name="$(sed -n 's/^Icon=//p' "$desktop")"
[ -L "$base/bin/$exec_name" ] || fail "the menu entry starts '$exec_name', which is not in $prefix/bin"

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
found="$("$base/bin/tessaly-search" salad "$programdir/Samples")" || status=$?
[ "$status" = 0 ] || fail "searching the installed samples ended with status $status"
grep -qF "$programdir/Samples/" <<< "$found" ||
    fail "searching the installed samples found nothing: $found"

# A converter beside the real program wins over the PATH. Started through the
# link, the program must still find it there.
cleanup() { rm -f "$programdir/pdftotext64" "$programdir/pdftotext32"; }
trap cleanup EXIT
for name in pdftotext64 pdftotext32; do
    printf '#!/bin/sh\nprintf "converted beside the program\\n\\f"\n' > "$programdir/$name"
    chmod 755 "$programdir/$name"
done
found="$("$base/bin/tessaly-search" "beside the program" "${samples[0]}")" ||
    fail "a search through the link did not use the converter in the program folder"
grep -q "converted beside the program" <<< "$found" ||
    fail "a search through the link did not use the converter in the program folder: $found"

echo "check-install: $root$prefix is a complete Tessaly $version"
