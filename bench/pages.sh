#!/usr/bin/env bash
# What page numbers cost, and whether they are right, on the real-PDF corpus:
#
#   [ROUNDS=5] bench/pages.sh BUILD_DIR CORPUS_DIR [PHRASE] [CHECK_PHRASE]
#
# CORPUS_DIR is what ../shared/corpus/make-corpus.sh builds. Fills the text
# cache once, then times warm `tessaly-search PHRASE` with and without -n, in
# turns, and prints the best of each and their ratio. Then every page that
# `-n` gives for CHECK_PHRASE (a rarer word) is checked against
# `pdftotext -f N -l N`, which must find the phrase on that page.
# Timing never fails the script; a wrong page does (exit 1).
set -u -o pipefail
die() {
    echo "pages: $*" >&2
    exit 2
}
[[ $# -ge 2 && $# -le 4 ]] || die "usage: $0 BUILD_DIR CORPUS_DIR [PHRASE] [CHECK_PHRASE]"
search="$1/bin/tessaly-search"
corpus="$2"
phrase="${3:-the}"
check="${4:-kerning}"
rounds="${ROUNDS:-5}"
[[ -x "$search" ]] || die "build tessaly-search in $1"
[[ -d "$corpus" ]] || die "no corpus at $corpus"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-pages.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "corpus: $(find "$corpus" -name '*.pdf' | wc -l) PDFs in $corpus"
"$search" "$phrase" "$corpus" >/dev/null 2>&1  # fills the cache

TIMEFORMAT='%R'
timed() { # NAME COMMAND...: appends the wall time to $work/NAME.times
    { time "${@:2}" >"$work/$1.out" 2>/dev/null; } 2>>"$work/$1.times"
}
best() { sort -g "$work/$1.times" | head -n1; }
for ((round = 1; round <= rounds; ++round)); do
    timed plain "$search" "$phrase" "$corpus"
    timed pages "$search" -n "$phrase" "$corpus"
done
plain=$(best plain) pages=$(best pages)
# Without the page column the two outputs must be the same lines.
if cut -f1,3- "$work/pages.out" | cmp -s - "$work/plain.out"; then
    same="the same rows"
else
    same="DIFFERENT rows"
fi
echo "\"$phrase\": $(wc -l <"$work/plain.out") rows; with -n: $same"
printf '%-34s %7.2f s\n' "warm, without -n" "$plain" "warm, with -n" "$pages"
awk -v a="$pages" -v b="$plain" 'BEGIN { printf "with -n / without: %.3f (best of '"$rounds"' rounds each)\n", a / b }'

# Every page that -n names holds the phrase.
"$search" -n "$check" "$corpus" >"$work/check.out" 2>/dev/null
wrong=0
checked=0
while IFS=$'\t' read -r path page _; do
    checked=$((checked + 1))
    if ! pdftotext -q -f "$page" -l "$page" "$path" - | grep -qiF -- "$check"; then
        echo "pages: \"$check\" is not on page $page of $path" >&2
        wrong=$((wrong + 1))
    fi
done < <(sort -u -t$'\t' -k1,2 "$work/check.out")
echo "\"$check\": $checked distinct pages named by -n, $wrong without the phrase"
[[ $wrong -eq 0 ]] || exit 1
[[ "$same" == "the same rows" ]] || exit 1
exit 0
