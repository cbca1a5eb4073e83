#!/usr/bin/env bash
# Builds the Debian package into build/package, shows its control data and its
# contents, and checks it: the dependencies, a valid menu entry, and that the
# unpacked package holds a complete program that runs.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
folder="$top/build/package"

fail() {
    echo "package: $*" >&2
    exit 1
}

bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" package

rm -f "$folder"/tessaly_*.deb
(cd "$folder" && cpack -G DEB) > "$folder.cpack.log" 2>&1 || {
    cat "$folder.cpack.log"
    fail "cpack failed"
}

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$folder/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
deb="$folder/tessaly_${version}_${arch}.deb"
[ -f "$deb" ] || fail "cpack did not write $deb; it wrote: $(ls "$folder"/*.deb 2>/dev/null)"

echo "== $deb"
dpkg-deb --info "$deb"
echo "== contents"
dpkg-deb --contents "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tessaly ] || fail "the package is called '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "the package has version '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "the package is for '$(field Architecture)', not $arch"
depends="$(field Depends)"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libqt6sql6 libqt6sql6-sqlite 'libxlsxwriter[0-9]' 'libminizip1' 'libzstd1' poppler-utils poppler-data qpdf; do
    grep -Eq "(^|, )$needed( |,|$)" <<< "$depends" || fail "Depends lacks $needed: $depends"
done
recommends="$(field Recommends)"
for wanted in tesseract-ocr tesseract-ocr-eng; do
    grep -Eq "(^|, )$wanted( |,|$)" <<< "$recommends" || fail "Recommends lacks $wanted: $recommends"
done

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/tessaly.desktop" ||
    fail "the menu entry does not validate"
bash "$top/scripts/check-install.sh" "$root" "$version"

echo "package: $deb"
echo "Depends: $depends"
echo "Recommends: $(field Recommends)"
