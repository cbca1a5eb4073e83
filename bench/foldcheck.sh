#!/usr/bin/env bash
# Checks the default matching against an independent count (foldref.py, on
# Python's own Unicode tables) on a corpus of real PDFs, and prints how many
# more places it finds than the exact matching:
#
#   bench/foldcheck.sh BUILD_DIR CORPUS_DIR [PHRASE...]
#
# For each phrase, with case ignored: the rows per file of tessaly-search, of
# tessaly-search --exact and -w, against the reference's counts (default and
# whole words). The texts are pdftotext's, made once into $TEXTS (default: a
# folder under /tmp kept between runs). Exits 1 when a count differs.
set -u -o pipefail
die() {
    echo "foldcheck: $*" >&2
    exit 2
}
[[ $# -ge 2 ]] || die "usage: $0 BUILD_DIR CORPUS_DIR [PHRASE...]"
search="$(cd "$1" && pwd)/bin/tessaly-search"
corpus="$(cd "$2" && pwd)"
shift 2
[[ -x "$search" ]] || die "build tessaly-search in BUILD_DIR"
here="$(cd "$(dirname "$0")" && pwd)"
phrases=("$@")
[[ ${#phrases[@]} -gt 0 ]] || phrases=("don't" "it's" "for example" "can be used" "Müller" "figure" "the")
texts="${TEXTS:-/tmp/tessaly-foldcheck-texts}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The text of every PDF, named after it.
(cd "$corpus" && find . -name '*.pdf' -print0) | sort -z | while IFS= read -r -d '' pdf; do
    txt="$texts/${pdf#./}.txt"
    [[ -e "$txt" ]] && continue
    mkdir -p "$(dirname "$txt")"
    printf '%s\0%s\0' "$corpus/${pdf#./}" "$txt"
done | xargs -0 -r -n2 -P"$(nproc)" sh -c 'pdftotext "$0" "$1" 2>/dev/null || : >"$1"'

# PATH<TAB>COUNT per PDF with at least one row, sorted.
tessaly_counts() {
    "$search" "$@" "$corpus" 2>/dev/null | cut -f1 | sort | uniq -c |
        awk -v c="$corpus/" '{n=$1; sub(/^ *[0-9]+ /, ""); sub(c, ""); print $0 "\t" n}' | sort
}
# N<TAB>COUNT<TAB>WHOLE_WORDS<TAB>FILE for every phrase and text, in one pass.
(cd "$texts" && find . -name '*.txt' -print0 | sort -z |
    xargs -0 python3 "$here/foldref.py" "${phrases[@]}" --) >"$work/reference" ||
    die "the reference failed"
reference_counts() { # N COLUMN
    awk -F'\t' -v n="$1" -v c="$2" '$1 == n && $c > 0 {f=$4; sub(/^\.\//, "", f); sub(/\.txt$/, "", f); print f "\t" $c}' \
        "$work/reference" | sort
}
total() { awk -F'\t' '{s += $2} END {print s + 0}' "$1"; }

status=0
printf '%-14s %8s %8s %8s %8s %8s\n' phrase exact default ref words ref-w
for ((n = 0; n < ${#phrases[@]}; ++n)); do
    phrase="${phrases[n]}"
    tessaly_counts -- "$phrase" >"$work/default"
    tessaly_counts --exact -- "$phrase" >"$work/exact"
    tessaly_counts -w -- "$phrase" >"$work/words"
    reference_counts "$n" 2 >"$work/ref"
    reference_counts "$n" 3 >"$work/refw"
    printf '%-14s %8s %8s %8s %8s %8s\n' "$phrase" "$(total "$work/exact")" \
        "$(total "$work/default")" "$(total "$work/ref")" "$(total "$work/words")" \
        "$(total "$work/refw")"
    for pair in "default ref" "words refw"; do
        set -- $pair
        if ! diff -q "$work/$1" "$work/$2" >/dev/null; then
            echo "  $1 differs from the reference in these files:"
            diff "$work/$1" "$work/$2" | head -n 10 | sed 's/^/    /'
            status=1
        fi
    done
done
exit "$status"
