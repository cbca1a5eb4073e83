#!/usr/bin/env bash
# The repeat search over a large archive with the candidate index: a hundred
# hard-linked copies of the real-PDF corpus (74,900 files when it is the
# 749-file one), the text cache filled once, then, warm:
#   - `find` listing and stating every PDF, the floor of any repeat search;
#   - tessaly-search for a rare word and for "the", and --exact for the rare
#     word;
#   - the rows of each against a search with the index removed;
#   - the index's size against the size of the texts it holds.
# With BASELINE=path/to/another/tessaly-search, that one is timed too (for
# the figures of a build without the index).
#
#   [ROUNDS=3] [COPIES=100] [CACHE=filled-cache-home] [BASELINE=...] \
#       bench/index.sh BUILD_DIR CORPUS_DIR [RARE_WORD]
#
# CACHE is an XDG_CACHE_HOME whose text cache already holds the corpus's
# texts (it is copied, not changed); without it the corpus is converted
# first. Timing never fails the script; rows that differ do.
set -u -o pipefail
die() {
    echo "index: $*" >&2
    exit 2
}
[[ $# -ge 2 && $# -le 3 ]] || die "usage: $0 BUILD_DIR CORPUS_DIR [RARE_WORD]"
search="$(cd "$1" && pwd)/bin/tessaly-search"
corpus="$(cd "$2" && pwd)"
rare="${3:-zebra}"
rounds="${ROUNDS:-3}"
copies="${COPIES:-100}"
[[ -x "$search" ]] || die "build tessaly-search in $1"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-index.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
if [[ -n "${CACHE:-}" ]]; then
    cp -a "$CACHE" "$XDG_CACHE_HOME" || die "cannot copy $CACHE"
fi
tree="$work/tree"
mkdir -p "$tree"
for ((i = 0; i < copies; ++i)); do
    cp -al "$corpus" "$tree/copy$i" || die "cannot link the corpus into $tree (same file system?)"
done
files=$(find "$tree" -name '*.pdf' | wc -l)
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tree: $files PDFs ($copies hard-linked copies of $corpus)"
text="$XDG_CACHE_HOME/Marrowind/Tessaly/text"
index="$text/candidates.sqlite"

TIMEFORMAT='%R'
timed() { # NAME COMMAND...: appends the wall time to $work/NAME.times
    { time "${@:2}" >"$work/$1.out" 2>/dev/null; } 2>>"$work/$1.times"
}
# The rows of "the" run to millions: they are timed into /dev/null and
# compared by their count and checksum.
digest() { "$@" 2>/dev/null | awk '{ print } END { print NR > "/dev/stderr" }' | md5sum 2>&1; }
best() { sort -g "$work/$1.times" | head -n1; }
listing() { find "$tree" -name '*.pdf' -printf '%s %T@ %C@ %i\n' >/dev/null; }

# Linking changed every file's ctime: the identity index trusts a file only
# once its times lie a few seconds back.
sleep 4
"$search" "$rare" "$tree/copy0" >/dev/null 2>&1  # fills the cache, when it is empty
"$search" "$rare" "$tree" >/dev/null 2>&1        # learns every path, and the index
for ((round = 1; round <= rounds; ++round)); do
    timed find listing
    timed rare "$search" "$rare" "$tree"
    timed rare_exact "$search" --exact "$rare" "$tree"
    if [[ -n "${BASELINE:-}" ]]; then
        timed base_rare "$BASELINE" "$rare" "$tree"
    fi
done
{ time "$search" the "$tree" >/dev/null 2>&1; } 2>>"$work/the.times"
if [[ -n "${BASELINE:-}" ]]; then
    { time "$BASELINE" the "$tree" >/dev/null 2>&1; } 2>>"$work/base_the.times"
fi
the_digest=$(digest "$search" the "$tree" 2>&1)
index_bytes=$(stat -c %s "$index")
texts=$(sqlite3 "$index" 'SELECT count(*) FROM entries' 2>/dev/null)

same() { # NAME: the rows of NAME against a search with the index removed
    rm -f "$index"
    "$search" "${@:2}" "$tree" >"$work/$1.noindex" 2>/dev/null
    cmp -s "$work/$1.out" "$work/$1.noindex" && echo "the same" || echo "DIFFERENT"
}
same_rare=$(same rare "$rare")
same_exact=$(same rare_exact --exact "$rare")
rm -f "$index"
[[ "$(digest "$search" the "$tree" 2>&1)" == "$the_digest" ]] && same_the="the same" ||
    same_the="DIFFERENT"

# The texts the index holds, decompressed: each entry is a 72-byte header
# and one Zstandard frame.
text_bytes=0
if command -v zstd >/dev/null; then
    text_bytes=$(find "$text" -mindepth 2 -type f -size +1c -print0 |
        xargs -0 -n1 sh -c 'tail -c +73 "$0" | zstd -dcq 2>/dev/null | wc -c' |
        awk '{ s += $1 } END { print s }')
fi
cache_bytes=$(du -sb "$text" | cut -f1)

echo "rows: \"$rare\" $(wc -l <"$work/rare.out") ($same_rare as without the index)," \
    "--exact $(wc -l <"$work/rare_exact.out") ($same_exact)," \
    "\"the\" ${the_digest%%$'\n'*} ($same_the)"
find_t=$(best find) rare_t=$(best rare) the_t=$(best the)
printf '%-44s %8.2f s\n' "find -printf (list and stat)" "$find_t" \
    "warm tessaly-search \"$rare\"" "$rare_t" \
    "warm tessaly-search --exact \"$rare\"" "$(best rare_exact)" \
    "warm tessaly-search \"the\" (one round)" "$the_t"
if [[ -n "${BASELINE:-}" ]]; then
    printf '%-44s %8.2f s\n' "baseline \"$rare\"" "$(best base_rare)" \
        "baseline \"the\" (one round)" "$(best base_the)"
fi
echo "best of $rounds rounds"
awk -v r="$rare_t" -v f="$find_t" 'BEGIN { printf "rare / find:          %.2f (goal <= 3)\n", r / f }'
awk -v t="$the_t" -v n="${the_digest%%$'\n'*}" \
    'BEGIN { printf "\"the\": %.0f rows/s\n", n / t }'
awk -v i="$index_bytes" -v t="$text_bytes" -v c="$cache_bytes" -v n="$texts" 'BEGIN {
    share = t > 0 ? 100 * i / t : 0
    printf "index: %.1f MB for %d texts of %.1f MB (%.0f %%); the cache takes %.1f MB\n", i / 1e6, n, t / 1e6, share, c / 1e6
}'
[[ "$same_rare$same_exact$same_the" == "the samethe samethe same" ]] || exit 1
exit 0
