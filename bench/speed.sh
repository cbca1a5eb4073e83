#!/usr/bin/env bash
# Times, in one run over one corpus: tessaly-search cold (empty text cache)
# and warm (the same search again), `pdfgrep -i -c`, and a plain sequential
# loop of pdftotext; then prints the ratios.
#
#   [ROUNDS=3] bench/speed.sh BUILD_DIR [FILES]
#
# The corpus is FILES generated PDFs (300 by default) plus, when the Debian
# packages are installed, real documentation: r-doc-pdf and texlive-*-doc.
# Timing never fails the script: it exits 0 unless something is broken.
set -u -o pipefail

die() {
    echo "speed: $*" >&2
    exit 1
}

[[ $# -ge 1 && $# -le 2 ]] || die "usage: $0 BUILD_DIR [FILES]"
bin="$1/bin"
files="${2:-300}"
rounds="${ROUNDS:-3}"
search="$bin/tessaly-search"
makecorpus="$bin/makecorpus"
[[ -x "$search" && -x "$makecorpus" ]] || die "build the tessaly-search and makecorpus targets in $1"
command -v pdftotext >/dev/null || die "pdftotext not found (poppler-utils)"
have_pdfgrep=1
command -v pdfgrep >/dev/null || have_pdfgrep=0

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-speed.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work/runtime}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# A cache of the benchmark's own, so that "cold" really starts empty.
export XDG_CACHE_HOME="$work/cache"

cpu="$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "machine: $(nproc) cores, ${cpu:-unknown CPU}, $(free -g | awk '/Mem:/ {print $2}') GiB, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "pdftotext: $(pdftotext -v 2>&1 | head -n1)"
[[ $have_pdfgrep == 1 ]] && echo "pdfgrep: $(pdfgrep --version | head -n1)"

QT_QPA_PLATFORM=offscreen "$makecorpus" "$corpus" "$files" >/dev/null || die "makecorpus failed"
real=0
for dir in /usr/share/doc/r-doc-pdf /usr/share/texlive/texmf-dist/doc /usr/share/doc/texlive-doc; do
    [[ -d "$dir" ]] || continue
    while IFS= read -r -d '' f; do
        real=$((real + 1))
        ln -s "$f" "$corpus/real-$real.pdf"
    done < <(find "$dir" -name '*.pdf' -size +0 -print0 2>/dev/null | head -z -n 200)
done
count=$(find "$corpus" -name '*.pdf' | wc -l)
echo "corpus: $count files ($files generated, $real real documents), $(du -shL "$corpus" | cut -f1)"
cat "$corpus"/*.pdf >/dev/null  # everything reads from the page cache

TIMEFORMAT='%R'
phrase=tessellation
loop() {
    local f
    for f in "$corpus"/*.pdf; do
        pdftotext "$f" "$work/out.txt" 2>/dev/null
    done
    return 0
}
timed() {  # timed NAME COMMAND...: appends the wall time to $work/NAME
    { time "${@:2}" >"$work/$1.out" 2>/dev/null; } 2>>"$work/$1.times"
}
best() { sort -g "$work/$1.times" | head -n1; }

for ((round = 1; round <= rounds; ++round)); do
    rm -rf "$XDG_CACHE_HOME"
    timed cold "$search" "$phrase" "$corpus"
    timed warm "$search" "$phrase" "$corpus"
    timed loop loop
    [[ $have_pdfgrep == 1 ]] && timed pdfgrep pdfgrep -i -c "$phrase" "$corpus"/*.pdf
done
cmp -s "$work/cold.out" "$work/warm.out" && same="the same rows" || same="DIFFERENT rows"

cold=$(best cold) warm=$(best warm) loop=$(best loop)
echo "rows found: $(wc -l <"$work/cold.out"); warm run gave $same"
printf '%-36s %7.2f s\n' "tessaly-search, cold (empty cache)" "$cold"
printf '%-36s %7.2f s\n' "tessaly-search, warm (repeat)" "$warm"
printf '%-36s %7.2f s\n' "pdftotext, sequential loop" "$loop"
if [[ $have_pdfgrep == 1 ]]; then
    pg=$(best pdfgrep)
    printf '%-36s %7.2f s\n' "pdfgrep -i -c" "$pg"
fi
echo "best of $rounds rounds each"
awk -v c="$cold" -v w="$warm" -v l="$loop" 'BEGIN {
    printf "cold / pdftotext loop: %.2f   (goal <= 0.55)\n", c / l
    printf "warm / cold:           %.3f  (goal <= 0.05)\n", w / c
}'
[[ $have_pdfgrep == 1 ]] && awk -v c="$cold" -v p="$pg" 'BEGIN { printf "cold / pdfgrep:        %.2f   (goal <= 0.6)\n", c / p }'
exit 0
