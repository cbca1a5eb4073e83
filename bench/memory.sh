#!/usr/bin/env bash
# Peak memory of tessaly-search on texts with a row at every character: a
# stand-in pdftotext (first on the PATH) writes SIZE MB of one letter, and the
# search looks for that letter, so that the rows are as many as the text's
# characters. Prints, for each size, the peak resident memory, the rows and
# the seconds (`/usr/bin/time -v`); with FILES=n, n files of that size in one
# run, to see whether memory grows with the rows of the whole run. Never
# fails on the figures.
#
#   [SIZES="4 16 64"] [FILES=1] [LETTER=a] [SPACED=1] [CACHE=0] \
#       bench/memory.sh BUILD_DIR [TESSALY_SEARCH]
#
# The text is "a a a ..." with SPACED=1 (half the rows), else "aaaa...".
# The cache and the settings are those of a scratch home, removed
# afterwards; CACHE=0 switches the cache off there (TextCache=0), so that
# only the search's own memory is measured. TESSALY_SEARCH: another build of
# the program to measure (an older one, to compare).
set -u -o pipefail
die() {
    echo "memory: $*" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 2 ]] || die "usage: $0 BUILD_DIR [TESSALY_SEARCH]"
search="${2:-$(cd "$1" && pwd)/bin/tessaly-search}"
[[ -x "$search" ]] || die "build tessaly-search in $1"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is needed (apt-get install time)"
letter="${LETTER:-a}"
files="${FILES:-1}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-memory.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$work/bin" "$XDG_CONFIG_HOME/Marrowind"
if [[ "${CACHE:-1}" == 0 ]]; then
    printf '[Tessaly]\nTextCache=0\n' >"$XDG_CONFIG_HOME/Marrowind/Tessaly.conf"
fi
# The stand-in: the size comes from the file's first line after the header.
cat >"$work/bin/pdftotext" <<EOF
#!/bin/sh
mb=\$(sed -n 2p "\$1")
if [ "\${SPACED:-0}" = 1 ]; then
    yes '$letter' | tr '\n' ' ' | head -c \$((mb * 1048576 - 1))
else
    head -c \$((mb * 1048576 - 1)) /dev/zero | tr '\0' '$letter'
fi
printf '\f'
EOF
chmod +x "$work/bin/pdftotext"
export PATH="$work/bin:$PATH"

printf '%-8s %-6s %12s %12s %8s\n' "text MB" files "rows" "peak MB" seconds
for mb in ${SIZES:-4 16 64}; do
    list=()
    for ((i = 0; i < files; i++)); do
        # Each file a content of its own, so that none shares another's scan.
        printf '%%PDF-1.4\n%s\n%% %s\n' "$mb" "$i" >"$work/f$mb-$i.pdf"
        list+=("$work/f$mb-$i.pdf")
    done
    /usr/bin/time -v -o "$work/time" "$search" --no-cache "$letter" "${list[@]}" 2>"$work/err" |
        wc -l >"$work/rows"
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    secs=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
    printf '%-8s %-6s %12s %12s %8s\n' "$mb" "$files" "$(cat "$work/rows")" \
        "$((peak / 1024))" "$secs"
    grep -v '^$' "$work/err" | head -3
done
