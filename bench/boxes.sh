#!/usr/bin/env bash
# What --boxes costs, and how many rows it places: for each phrase, over the
# real-PDF corpus with the texts cached (a cache of the script's own, filled
# by a first run), the best of ROUNDS runs of
#   tessaly-search -n PHRASE CORPUS            (the rows)
#   tessaly-search -n --boxes PHRASE CORPUS    (the rows and their places)
# and their ratio. The first --boxes run of a phrase reads the words of the
# pages with rows from the converter (and keeps them in the cache); the
# others read them from the cache: both are given. COLD=1 adds the two with
# --no-cache (every file converted). Then bench/boxcheck.py: the share of rows placed, and for a
# sample of placed rows, that pdftotext -bbox-layout's words under the
# rectangles spell the phrase. Timing never fails the script; a row whose
# rectangles hold other words does, and so do rows that differ with --boxes.
#
#   [ROUNDS=3] [JOBS=2] [SAMPLE=200] [COLD=1] bench/boxes.sh BUILD_DIR CORPUS_DIR [PHRASE...]
set -u -o pipefail
die() {
    echo "boxes: $*" >&2
    exit 2
}
[[ $# -ge 2 ]] || die "usage: $0 BUILD_DIR CORPUS_DIR [PHRASE...]"
search="$(cd "$1" && pwd)/bin/tessaly-search"
corpus="$(cd "$2" && pwd)"
shift 2
phrases=("$@")
[[ ${#phrases[@]} -gt 0 ]] || phrases=("zebra" "for instance" "example" "can be")
rounds="${ROUNDS:-3}"
jobs="${JOBS:-2}"
here="$(cd "$(dirname "$0")" && pwd)"
[[ -x "$search" ]] || die "build tessaly-search in $1"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-boxes.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "corpus: $(find "$corpus" -name '*.pdf' | wc -l) PDFs in $corpus, --jobs $jobs"
"$search" --jobs "$jobs" zzqqxx "$corpus" >/dev/null 2>&1  # fills the cache

# The best of ROUNDS wall times, in seconds, of the command; its output in $work/out.
best() {
    local t0 t1 s bestS=""
    for ((r = 0; r < rounds; ++r)); do
        t0=$(date +%s.%N)
        "$@" >"$work/out" 2>/dev/null
        t1=$(date +%s.%N)
        s=$(echo "$t1 - $t0" | bc -l)
        if [[ -z "$bestS" ]] || (($(echo "$s < $bestS" | bc -l))); then bestS=$s; fi
    done
    printf '%.2f' "$bestS"
}

status=0
for phrase in "${phrases[@]}"; do
    plain=$(best "$search" --jobs "$jobs" -n "$phrase" "$corpus")
    cp "$work/out" "$work/plain"
    first=$(rounds=1 best "$search" --jobs "$jobs" -n --boxes "$phrase" "$corpus")
    boxes=$(best "$search" --jobs "$jobs" -n --boxes "$phrase" "$corpus")
    rows=$(wc -l <"$work/out")
    printf '%-14s %6d rows  warm: %6ss, --boxes first %6ss (x%s), again %6ss (x%s)' \
        "\"$phrase\"" "$rows" "$plain" "$first" "$(echo "scale=2; $first / $plain" | bc -l)" \
        "$boxes" "$(echo "scale=2; $boxes / $plain" | bc -l)"
    if [[ -n "${COLD:-}" ]]; then
        coldPlain=$(rounds=1 best "$search" --jobs "$jobs" --no-cache -n "$phrase" "$corpus")
        coldBoxes=$(rounds=1 best "$search" --jobs "$jobs" --no-cache -n --boxes "$phrase" "$corpus")
        printf '  cold: %6ss, --boxes %6ss (x%s)' "$coldPlain" "$coldBoxes" \
            "$(echo "scale=2; $coldBoxes / $coldPlain" | bc -l)"
    fi
    echo
    if ! cut -f1-3 "$work/out" | cmp -s - "$work/plain"; then
        echo "  the rows differ with --boxes"
        status=1
    fi
    python3 "$here/boxcheck.py" "$phrase" "${SAMPLE:-200}" <"$work/out" || status=1
done
exit $status
