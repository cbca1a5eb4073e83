#!/usr/bin/env bash
# The second search over a large archive: ten hard-linked copies of the
# real-PDF corpus (7,490 files when it is the 749-file one), the text cache
# filled once, then from one run:
#   - warm tessaly-search for a rare word and for "the", as the reader sees
#     them (the default) and with --exact;
#   - reading every PDF once (cat), the floor of any tool that reads them;
#   - pdfgrep --cache, warm, for the rare word;
#   - optionally (COLD=1) a cold search against xargs -P2 pdftotext;
# and the ratios.
#
#   [ROUNDS=3] [COPIES=10] [COLD=1] bench/warm.sh BUILD_DIR CORPUS_DIR [RARE_WORD]
#
# CORPUS_DIR is what ../shared/corpus/make-corpus.sh builds. Timing never
# fails the script; rows that differ from a search without the cache do.
set -u -o pipefail
die() {
    echo "warm: $*" >&2
    exit 2
}
[[ $# -ge 2 && $# -le 3 ]] || die "usage: $0 BUILD_DIR CORPUS_DIR [RARE_WORD]"
search="$(cd "$1" && pwd)/bin/tessaly-search"
corpus="$(cd "$2" && pwd)"
rare="${3:-zebra}"
rounds="${ROUNDS:-3}"
copies="${COPIES:-10}"
[[ -x "$search" ]] || die "build tessaly-search in $1"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-warm.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
tree="$work/tree"
mkdir -p "$tree"
for ((i = 0; i < copies; ++i)); do
    cp -al "$corpus" "$tree/copy$i" || die "cannot link the corpus into $tree (same file system?)"
done
files=$(find "$tree" -name '*.pdf' | wc -l)
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tree: $files PDFs ($copies hard-linked copies of $corpus), $(du -shL "$corpus" | cut -f1) each"

TIMEFORMAT='%R'
timed() { # NAME COMMAND...: appends the wall time to $work/NAME.times
    { time "${@:2}" >"$work/$1.out" 2>/dev/null; } 2>>"$work/$1.times"
}
best() { sort -g "$work/$1.times" | head -n1; }
readall() { find "$tree" -name '*.pdf' -print0 | xargs -0 cat >/dev/null; }

if [[ "${COLD:-0}" == 1 ]]; then
    timed cold "$search" "$rare" "$tree"
    timed xargs sh -c "find '$tree' -name '*.pdf' -print0 | xargs -0 -P2 -n1 sh -c 'pdftotext \"\$0\" /dev/null 2>/dev/null'"
else
    "$search" "$rare" "$tree" >/dev/null 2>&1  # fills the cache
fi
have_pdfgrep=0
if command -v pdfgrep >/dev/null; then
    have_pdfgrep=1
    pdfgrep --cache -r -i -c "$rare" "$tree" >/dev/null 2>&1  # fills its cache
fi
for ((round = 1; round <= rounds; ++round)); do
    timed rare "$search" "$rare" "$tree"
    timed the "$search" the "$tree"
    timed rare_exact "$search" --exact "$rare" "$tree"
    timed the_exact "$search" --exact the "$tree"
    timed cat readall
    [[ $have_pdfgrep == 1 ]] && timed pdfgrep pdfgrep --cache -r -i -c "$rare" "$tree"
done
"$search" --no-cache "$rare" "$tree" >"$work/uncached.out" 2>/dev/null
cmp -s "$work/rare.out" "$work/uncached.out" && same="the same" || same="DIFFERENT"

rare_t=$(best rare) the_t=$(best the) cat_t=$(best cat)
echo "rows: \"$rare\" $(wc -l <"$work/rare.out") ($same as without the cache), \"the\" $(wc -l <"$work/the.out")"
printf '%-40s %7.2f s\n' "warm tessaly-search \"$rare\"" "$rare_t" \
    "warm tessaly-search \"the\"" "$the_t" "cat of every PDF" "$cat_t"
if [[ $have_pdfgrep == 1 ]]; then
    pg_t=$(best pdfgrep)
    printf '%-40s %7.2f s\n' "pdfgrep --cache, warm, \"$rare\"" "$pg_t"
fi
if [[ "${COLD:-0}" == 1 ]]; then
    printf '%-40s %7.2f s\n' "cold tessaly-search \"$rare\"" "$(best cold)" \
        "xargs -P2 pdftotext" "$(best xargs)"
fi
printf '%-40s %7.2f s\n' "warm tessaly-search --exact \"$rare\"" "$(best rare_exact)" \
    "warm tessaly-search --exact \"the\"" "$(best the_exact)"
echo "best of $rounds rounds"
awk -v d="$rare_t" -v x="$(best rare_exact)" -v D="$the_t" -v X="$(best the_exact)" \
    'BEGIN { printf "default / exact:      %.3f for the rare word, %.3f for \"the\" (goal <= 1.3)\n", d / x, D / X }'
awk -v r="$rare_t" -v c="$cat_t" 'BEGIN { printf "warm rare / cat:      %.3f (goal <= 0.25)\n", r / c }'
[[ $have_pdfgrep == 1 ]] &&
    awk -v r="$rare_t" -v p="$pg_t" 'BEGIN { printf "warm rare / pdfgrep:  %.3f (goal <= 0.1)\n", r / p }'
[[ "${COLD:-0}" == 1 ]] &&
    awk -v c="$(best cold)" -v x="$(best xargs)" 'BEGIN { printf "cold / xargs -P2:     %.3f (goal <= 1.1)\n", c / x }'
[[ "$same" == "the same" ]] || exit 1
exit 0
