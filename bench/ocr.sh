#!/usr/bin/env bash
# How fast scanned pages are read by text recognition, on this machine:
#
#   [PAGES=20] [SOURCE=some.pdf] bench/ocr.sh BUILD_DIR
#
# Makes a scan of PAGES pages (pictures only; page N holds "Item N:"), then
# times `tessaly-search --ocr -n Item` on it with an empty cache (every page
# rendered and recognised) and again from the cache, and prints pages per
# second for both. Also times the same pages through plain
# `pdftoppm | tesseract`, one page after another, for comparison. Every
# "Item N:" must be found on page N (else exit 1); timing never fails the
# script.
# With MIXED=1, the file searched has a typed page (real text) before each of
# the PAGES scanned pages, put together with qpdf, so "Item N:" is on page 2N;
# the rates count the scanned pages, and the file's pages per second follow.
# With SOURCE, the scan is made of the first PAGES pages of that PDF instead
# (rendered at 150 dpi in grey, as an office scanner would), the phrase is
# "the", and the script also says how many of the document's words (four
# letters or more, as pdftotext gives them) text recognition read back.
set -u -o pipefail
die() {
    echo "ocr: $*" >&2
    exit 2
}
[[ $# -eq 1 ]] || die "usage: $0 BUILD_DIR"
bin="$1/bin"
pages="${PAGES:-20}"
[[ -x "$bin/tessaly-search" && -x "$bin/makescan" ]] || die "build tessaly-search and makescan in $1"
command -v tesseract >/dev/null || die "tesseract is not installed (sudo apt-get install tesseract-ocr)"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-ocr.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
phrase=Item
if [[ -n "${SOURCE:-}" ]]; then
    mkdir "$work/pictures"
    pdftoppm -r 150 -gray -png -l "$pages" "$SOURCE" "$work/pictures/p" || die "cannot render $SOURCE"
    pages=$(find "$work/pictures" -name '*.png' | wc -l)
    QT_QPA_PLATFORM=offscreen "$bin/makescan" "$work/scan.pdf" --images "$work"/pictures/*.png ||
        die "makescan failed"
    phrase=the
else
    QT_QPA_PLATFORM=offscreen "$bin/makescan" "$work/scan.pdf" "$pages" || die "makescan failed"
fi
stride=1 # the file's pages to each scanned page
searched="$work/scan.pdf"
if [[ -n "${MIXED:-}" ]]; then
    command -v qpdf >/dev/null || die "qpdf is not installed (sudo apt-get install qpdf)"
    typed=()
    for ((n = 1; n <= pages; ++n)); do typed+=("Typed page $n of the minutes, read from its text layer."); done
    QT_QPA_PLATFORM=offscreen "$bin/makescan" "$work/typed.pdf" --text "${typed[@]}" || die "makescan failed"
    order=()
    for ((n = 1; n <= pages; ++n)); do order+=("$work/typed.pdf" "$n" "$work/scan.pdf" "$n"); done
    qpdf --empty --pages "${order[@]}" -- "$work/mixed.pdf" || die "qpdf failed"
    stride=2
    searched="$work/mixed.pdf"
fi

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tesseract: $(tesseract --version 2>&1 | head -n 1); scan: $pages pages, $(stat -c %s "$work/scan.pdf") bytes"
[[ $stride -eq 2 ]] && echo "mixed file: $((2 * pages)) pages, $pages of them scanned, $(stat -c %s "$searched") bytes"
seconds() { date +%s.%N; }
rate() { awk -v p="$pages" -v t="$1" 'BEGIN { printf "%.2f s, %.2f pages/s", t, p / t }'; }

start=$(seconds)
"$bin/tessaly-search" --ocr -n "$phrase" "$searched" >"$work/cold.out" 2>"$work/cold.err"
cold=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')
start=$(seconds)
"$bin/tessaly-search" --ocr -n "$phrase" "$searched" >"$work/warm.out" 2>"$work/warm.err"
warm=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')

start=$(seconds)
for ((n = 1; n <= pages; ++n)); do
    pdftoppm -r 300 -gray -f "$n" -l "$n" -singlefile "$work/scan.pdf" "$work/page"
    OMP_THREAD_LIMIT=1 tesseract "$work/page.pgm" "$work/page" --dpi 300 -l eng 2>/dev/null
    cat "$work/page.txt" >> "$work/recognised.txt"
done
serial=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')

echo "cold (recognised):           $(rate "$cold")"
echo "from the cache:              $(rate "$warm")"
echo "pdftoppm + tesseract serial: $(rate "$serial")"
if [[ $stride -eq 2 ]]; then
    echo "mixed file, all its pages:   $(awk -v p=$((2 * pages)) -v t="$cold" 'BEGIN { printf "%.2f pages/s cold", p / t }'), $(awk -v p=$((2 * pages)) -v t="$warm" 'BEGIN { printf "%.2f pages/s", p / t }') from the cache"
fi

words() { tr -cs '[:alpha:]' '\n' | awk 'length >= 4' | sort -u; }
if [[ -n "${SOURCE:-}" ]]; then
    pdftotext -l "$pages" "$SOURCE" - | words > "$work/source.words"
    words < "$work/recognised.txt" > "$work/read.words"
    echo "words of the source read back: $(comm -12 "$work/source.words" "$work/read.words" | wc -l) of $(wc -l < "$work/source.words") distinct"
    echo "lines for '$phrase': $(wc -l < "$work/cold.out")"
    cmp -s "$work/cold.out" "$work/warm.out" || { echo "ocr: the cached run gave other lines" >&2; exit 1; }
    exit 0
fi
wrong=0
for ((n = 1; n <= pages; ++n)); do
    grep -q -P "^\Q$searched\E\t$((stride * n))\t.*Item $n:" "$work/cold.out" || {
        echo "ocr: 'Item $n:' not found on page $((stride * n))" >&2
        wrong=$((wrong + 1))
    }
done
cmp -s "$work/cold.out" "$work/warm.out" || { echo "ocr: the cached run gave other lines" >&2; wrong=$((wrong + 1)); }
echo "pages checked: $pages, wrong: $wrong"
[[ $wrong -eq 0 ]]
