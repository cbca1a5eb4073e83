#!/usr/bin/env bash
# Builds the Debian package from debian/ with dpkg-buildpackage, as a
# distribution would, in a copy of the sources under build/package, and checks
# it: lintian (errors and warnings fail), the hardening, the manual pages
# (their options are those of --help), the AppStream data and the menu entry,
# that the dependencies are installable and that the unpacked package holds a
# complete program that runs.
#
# When ccache is present the compiler goes through it (CMake reads
# CMAKE_CXX_COMPILER_LAUNCHER from the environment); debian/rules knows
# nothing of it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
folder="$top/build/package"
started=$SECONDS

fail() {
    echo "package: $*" >&2
    exit 1
}

bash "$top/scripts/setup.sh"
# What building and checking a package takes beyond the set-up.
tools=(debhelper dpkg-dev lintian appstream desktop-file-utils man-db binutils)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

version="$(cd "$top" && dpkg-parsechangelog -SVersion)"
project_version="$(sed -n 's/^project(Tessaly VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")"
[ "$version" = "$project_version" ] ||
    fail "debian/changelog is at $version, CMakeLists.txt at $project_version"
arch="$(dpkg --print-architecture)"

# The sources as git knows them (tracked, and new files not ignored), so that
# nothing of a build folder gets in. The same folder every time, so that
# ccache finds its compilations again.
source="$folder/tessaly-$version"
rm -rf "$folder"
mkdir -p "$source"
(cd "$top" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 cp --parents -t "$source")

if command -v ccache > /dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
echo "== dpkg-buildpackage -us -uc -b (log: $folder/build.log)"
build_started=$SECONDS
(cd "$source" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc -b) > "$folder/build.log" 2>&1 || {
    tail -n 60 "$folder/build.log"
    fail "dpkg-buildpackage failed"
}
echo "dpkg-buildpackage took $((SECONDS - build_started)) s"
deb="$folder/tessaly_${version}_${arch}.deb"
changes="$folder/tessaly_${version}_${arch}.changes"
[ -f "$deb" ] && [ -f "$changes" ] || fail "no $deb and $changes; there are: $(ls "$folder")"
# dpkg-buildflags' own -Werror=format-security is Debian's choice; a bare
# -Werror is not.
if grep -Eq -- '-Werror( |$)' "$folder/build.log"; then
    fail "the package build compiles with -Werror"
fi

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
# Every dependency can be installed here, from the package archive.
apt-get install --simulate --no-install-recommends "$deb" > "$folder/install.log" 2>&1 || {
    cat "$folder/install.log"
    fail "the package's dependencies cannot be installed"
}

echo "== lintian"
lintian --fail-on error,warning --display-info "$changes" | tee "$folder/lintian.log" ||
    fail "lintian finds errors or warnings (see above)"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# Hardening: full RELRO with BIND_NOW, PIE, and fortified calls.
for program in tessaly tessaly-search; do
    binary="$root/usr/bin/$program"
    # Read whole before grep looks: grep -q stopping early would fail the pipe.
    dynamic="$(readelf -d "$binary")"
    segments="$(readelf -lh "$binary")"
    symbols="$(readelf --dyn-syms -W "$binary")"
    grep -Eq 'BIND_NOW|FLAGS.*NOW' <<< "$dynamic" || fail "$program is not linked with BIND_NOW"
    grep -q GNU_RELRO <<< "$segments" || fail "$program has no RELRO segment"
    grep -q 'DYN (' <<< "$segments" || fail "$program is not a position-independent executable"
    grep -Eq '__[a-z0-9_]+_chk@' <<< "$symbols" || fail "$program calls no fortified function"
done

# The manual pages render without a complaint from groff, and tessaly-search(1)
# lists the options of --help, in its order.
for program in tessaly tessaly-search; do
    page="$root/usr/share/man/man1/$program.1.gz"
    [ -f "$page" ] || fail "no compressed manual page $program(1)"
    warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null)"
    [ -z "$warnings" ] || fail "groff warns about $program(1): $warnings"
done
# An option's names: "-j, --jobs N", "--ocr-lang LANGS", "--"; the values'
# names are in capitals, the descriptions are not.
names='s/^ *(-[^ ,]*(, -[^ ]*)?( [A-Z]+)?).*/\1/p'
help_options="$("$root/usr/bin/tessaly-search" --help | sed -n '/^Options:/,/^$/p' |
    grep -E '^ +-' | sed -nE "$names")"
man_options="$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/man1/tessaly-search.1.gz" 2>/dev/null |
    sed -n '/^OPTIONS/,/^[A-Z]/p' | grep -E '^ {7}-' | sed -nE "$names")"
[ -n "$help_options" ] && [ "$help_options" = "$man_options" ] || {
    diff <(echo "$help_options") <(echo "$man_options") >&2 || true
    fail "the options of tessaly-search(1) are not those of --help"
}

metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --pedantic --no-net "${metainfo[0]}" ||
    fail "the AppStream data does not validate"
desktop-file-validate "$root/usr/share/applications/tessaly.desktop" ||
    fail "the menu entry does not validate"
bash "$top/scripts/check-install.sh" "$root" "$version"

echo "package: $deb"
echo "Depends: $depends"
echo "Recommends: $recommends"
echo "package: $((SECONDS - started)) s in all"
