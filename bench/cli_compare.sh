#!/usr/bin/env bash
# Runs two builds of tessaly-search over the same argument lists and compares
# their standard output, standard error and exit status byte for byte: for a
# change that must not move the command line's behaviour.
#   bench/cli_compare.sh OLD-BINARY NEW-BINARY SAMPLES-FOLDER
# Each binary runs from the same place, with the same fresh home and cache, on
# copies of the sample PDFs; pdftotext comes from the PATH.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 OLD NEW SAMPLES" >&2; exit 2; }
old=$(realpath "$1") new=$(realpath "$2") samples=$(realpath "$3")
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
pdf=$(find "$samples" -name '*.pdf' | sort | head -n 1)
[ -n "$pdf" ] || { echo "no PDF in $samples" >&2; exit 2; }

# One argument list a line, in shell quoting.
cases=$(cat <<'CASES'

-h
--help
--version
-h extra words
fox --help
fox a.pdf --version
--help=1
--version=2
fox
'' a.pdf
the a.pdf
the a.pdf b.pdf missing.pdf
the .
--
-- the
-- -w a.pdf
-- the -- a.pdf
the -- a.pdf -w
- a.pdf
the -
--jobs 0 the a.pdf
--jobs -2 the a.pdf
--jobs four the a.pdf
--jobs 3x the a.pdf
--jobs= the a.pdf
--jobs=2 the a.pdf
--jobs=+3 the a.pdf
--jobs ' 3' the a.pdf
--jobs 99999999999 the a.pdf
--jobs 2147483647 the a.pdf
--jobs 08 the a.pdf
-j 1 the a.pdf
-j
the a.pdf -j
the a.pdf --jobs
-j3 the a.pdf
-jobs 2 the a.pdf
--j 2 the a.pdf
-j=3 the a.pdf
--ocr-lang
the a.pdf --ocr-lang
--ocr-lang -x the a.pdf
--ocr-lang -- the a.pdf
--ocr-lang= the a.pdf
--ocr-lang=eng+deu the a.pdf
--ocr the a.pdf
--ocr --ocr-lang eng the a.pdf
--exact the a.pdf
--exact=1 the a.pdf
-w the a.pdf
--word the a.pdf
-n the a.pdf
--page-number the a.pdf
--no-cache the a.pdf
--match-case The a.pdf
--match-case -i The a.pdf
-i --match-case The a.pdf
--ignore-case --match-case The a.pdf
--match-case --ignore-case The a.pdf
-in the a.pdf
-iw the a.pdf
-wn the a.pdf
-n -w --exact -j 2 --no-cache the a.pdf
the a.pdf -n -w
the -n a.pdf -w
--frob
--frob the a.pdf
-x the a.pdf
-fox a.pdf
---
---exact the a.pdf
--i the a.pdf
--=x the a.pdf
-- -- a.pdf
--frob --help
--help --frob
-h --frob --jobs 0
--jobs 0 --frob
--frob --jobs 0
--jobs 0 --help
-i the --
$'--\xff' the a.pdf
$'\xff' a.pdf
the $'\xffa.pdf'
$'caf\xc3\xa9' a.pdf
CASES
)

run_all() {
    local binary=$1 out=$2
    rm -rf "$top/run" && mkdir -p "$top/run/bin" "$top/run/home" "$top/run/work"
    cp "$binary" "$top/run/bin/tessaly-search"
    cp "$pdf" "$top/run/work/a.pdf" && cp "$pdf" "$top/run/work/b.pdf"
    mkdir -p "$out"
    local n=0 line
    while IFS= read -r line; do
        n=$((n + 1))
        eval "local -a args=($line)"
        (cd "$top/run/work" &&
         HOME="$top/run/home" XDG_CACHE_HOME="$top/run/home/.cache" \
         XDG_CONFIG_HOME="$top/run/home/.config" TEMP="$top/run/home" \
         status=0
         "$top/run/bin/tessaly-search" "${args[@]}" >"$out/$n.out" 2>"$out/$n.err" </dev/null ||
             status=$?
         echo "$status" >"$out/$n.status")
    done <<<"$cases"
}

run_all "$old" "$top/old"
run_all "$new" "$top/new"
count=$(wc -l <<<"$cases")
if diff -r "$top/old" "$top/new"; then
    echo "cli_compare: $count argument lists, the same output, errors and exit status"
else
    echo "cli_compare: the two binaries differ (above); the cases, numbered from 1:" >&2
    nl -ba <<<"$cases" >&2
    exit 1
fi
