#!/usr/bin/env bash
# Times tessaly-search over a generated corpus against a plain sequential loop
# of pdftotext over the same files, and prints both times and their ratio.
#
#   [ROUNDS=3] bench/search_vs_pdftotext.sh BUILD_DIR [FILES]
#
# BUILD_DIR holds bin/tessaly-search and bin/makecorpus (a Release build is
# the fair one). Timing never fails the script: it exits 0 unless something is
# broken (a missing program, a corpus that cannot be made, a search that fails).

set -u -o pipefail

die() {
    echo "search_vs_pdftotext: $*" >&2
    exit 1
}

[[ $# -ge 1 && $# -le 2 ]] || die "usage: $0 BUILD_DIR [FILES]"
bin="$1/bin"
files="${2:-300}"
rounds="${ROUNDS:-3}"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive integer"
search="$bin/tessaly-search"
makecorpus="$bin/makecorpus"
[[ -x "$search" ]] || die "$search not found; build the tessaly-search target"
[[ -x "$makecorpus" ]] || die "$makecorpus not found; build the makecorpus target"
command -v pdftotext >/dev/null || die "pdftotext not found on PATH (poppler-utils)"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-bench.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus"
# Qt wants a private runtime folder even when it draws nothing.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

cpu="$(grep -m1 '^model name' /proc/cpuinfo 2>/dev/null | cut -d: -f2- | sed 's/^ *//')"
echo "machine: $(nproc) cores, ${cpu:-unknown CPU}, load average $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)"
echo "pdftotext: $(pdftotext -v 2>&1 | head -n1)"

QT_QPA_PLATFORM=offscreen "$makecorpus" "$corpus" "$files" || die "makecorpus failed"
echo "corpus: $(du -sh "$corpus" | cut -f1)"

# Both sides read the corpus from the page cache, not from the disk.
cat "$corpus"/*.pdf >/dev/null

# bash's own timer: wall-clock, then user and system CPU seconds of the command
# and its children.
TIMEFORMAT='%R %U %S'

loop() {
    local f
    for f in "$corpus"/*.pdf; do
        pdftotext "$f" "$work/out.txt" || return 1
    done
}

# The two take turns, and each keeps its best round: on a shared machine the
# best round is the one least disturbed by other work.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
t_best=""
l_best=""
for ((round = 1; round <= rounds; ++round)); do
    { time "$search" tessellation "$corpus" >"$work/hits.txt" 2>"$work/search.err"; } 2>"$work/search.time"
    status=$?
    # 0: found, 1: not found; anything else means the run itself went wrong.
    [[ $status -le 1 ]] || die "tessaly-search failed with exit status $status: $(head -n3 "$work/search.err")"
    { time loop 2>"$work/loop.err"; } 2>"$work/loop.time" || die "pdftotext failed: $(head -n3 "$work/loop.err")"
    read -r t_wall t_user t_sys <"$work/search.time"
    read -r l_wall l_user l_sys <"$work/loop.time"
    awk -v r="$round" -v tw="$t_wall" -v tc="$(awk -v u="$t_user" -v s="$t_sys" 'BEGIN { print u + s }')" \
        -v lw="$l_wall" -v lc="$(awk -v u="$l_user" -v s="$l_sys" 'BEGIN { print u + s }')" 'BEGIN {
        printf "round %d: tessaly-search %6.2f s (CPU %.2f s), pdftotext loop %6.2f s (CPU %.2f s)\n", r, tw, tc, lw, lc
    }'
    t_best="$(best "$t_best" "$t_wall")"
    l_best="$(best "$l_best" "$l_wall")"
done

echo "occurrences found: $(wc -l <"$work/hits.txt")"
awk -v t="$t_best" -v l="$l_best" -v r="$rounds" 'BEGIN {
    printf "tessaly-search (default jobs): %6.2f s  (best of %d)\n", t, r
    printf "pdftotext loop (sequential):   %6.2f s  (best of %d)\n", l, r
    printf "ratio tessaly/loop:            %6.2f\n", t / l
}'
load="$(cut -d' ' -f1 /proc/loadavg 2>/dev/null)"
if awk -v l="${load:-0}" -v n="$(nproc)" 'BEGIN { exit !(l > n) }'; then
    echo "note: load average $load is above $(nproc) cores; other work shared the CPUs, so the ratio understates the parallel gain"
fi
exit 0
