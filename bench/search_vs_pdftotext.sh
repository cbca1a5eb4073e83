#!/usr/bin/env bash
# Times tessaly-search over a generated corpus against a plain sequential loop
# of pdftotext over the same files, and prints both times and their ratio.
#
#   bench/search_vs_pdftotext.sh BUILD_DIR [FILES]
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

now() { date +%s.%N; }

start="$(now)"
"$search" tessellation "$corpus" >"$work/hits.txt"
status=$?
end="$(now)"
# 0: found, 1: not found; anything else means the run itself went wrong.
[[ $status -le 1 ]] || die "tessaly-search failed with exit status $status"
tessaly="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"

start="$(now)"
for f in "$corpus"/*.pdf; do
    pdftotext "$f" "$work/out.txt" || die "pdftotext failed on $f"
done
end="$(now)"
loop="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"

echo "occurrences found: $(wc -l <"$work/hits.txt")"
printf 'tessaly-search (default jobs): %.2f s\n' "$tessaly"
printf 'pdftotext loop (sequential):   %.2f s\n' "$loop"
awk -v t="$tessaly" -v l="$loop" 'BEGIN { printf "ratio tessaly/loop:            %.2f\n", t / l }'
exit 0
