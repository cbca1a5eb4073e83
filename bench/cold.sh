#!/usr/bin/env bash
# A cold search against the bare converter, side by side: the PDFs of
# CORPUS_DIR are cut into CHUNKS runs of consecutive files, and each run is
# searched twice, one after the other:
#   tessaly-search --jobs 2 zebra FILES...      (an empty text cache)
#   xargs -0 -P2 -I{} pdftotext -q {} /dev/null (the same files)
# the order alternating from run to run (ABBA), so that a machine whose speed
# drifts over minutes favours neither. Prints each run's wall and CPU time
# (user + system, children included), the totals and their ratios. Timing
# never fails the script.
#
#   [CHUNKS=8] bench/cold.sh BUILD_DIR CORPUS_DIR
set -u -o pipefail
die() {
    echo "cold: $*" >&2
    exit 2
}
[[ $# -eq 2 ]] || die "usage: $0 BUILD_DIR CORPUS_DIR"
search="$(cd "$1" && pwd)/bin/tessaly-search"
[[ -x "$search" ]] || die "build tessaly-search in $1"
command -v pdftotext >/dev/null || die "pdftotext not found (poppler-utils)"
chunks="${CHUNKS:-8}"
mapfile -d '' files < <(find "$2" -name '*.pdf' -type f -print0 | sort -z)
[[ ${#files[@]} -ge $chunks ]] || die "fewer PDFs than runs in $2"
work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-cold.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT

# Runs the command; appends "WALL CPU" to $work/times.
timed() {
    # time says so first when the command fails: no row found (tessaly-search)
    # or a damaged PDF (xargs).
    /usr/bin/time -o "$work/t" -f '%e %U %S' "$@" >/dev/null 2>&1
    tail -n 1 "$work/t" | awk '{ printf "%s %.2f\n", $1, $2 + $3 }' >>"$work/times"
}
ours() {
    rm -rf "$work/cache" && mkdir "$work/cache"
    XDG_CACHE_HOME="$work/cache" timed "$search" --jobs 2 zebra "$@"
}
theirs() {
    printf '%s\0' "$@" >"$work/list"
    timed xargs -0 -P2 -I{} -a "$work/list" pdftotext -q {} /dev/null
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "corpus: ${#files[@]} PDFs in $2, $chunks runs"
printf '%-5s %8s %8s   %8s %8s\n' run "ours s" "CPU s" "xargs s" "CPU s"
total=(0 0 0 0)
per=$(((${#files[@]} + chunks - 1) / chunks))
for ((c = 0; c < chunks; ++c)); do
    part=("${files[@]:c*per:per}")
    [[ ${#part[@]} -gt 0 ]] || continue
    : >"$work/times"
    if (((c % 4) == 0 || (c % 4) == 3)); then
        ours "${part[@]}" && theirs "${part[@]}"
        read -r ow oc tw tc < <(tr '\n' ' ' <"$work/times")
    else
        theirs "${part[@]}" && ours "${part[@]}"
        read -r tw tc ow oc < <(tr '\n' ' ' <"$work/times")
    fi
    printf '%-5s %8s %8s   %8s %8s\n' "$((c + 1))" "$ow" "$oc" "$tw" "$tc"
    read -r -a total < <(echo "${total[*]} $ow $oc $tw $tc" |
        awk '{ printf "%.2f %.2f %.2f %.2f", $1 + $5, $2 + $6, $3 + $7, $4 + $8 }')
done
printf '%-5s %8s %8s   %8s %8s\n' all "${total[@]}"
echo "${total[*]}" | awk '{ printf "ours / xargs: wall %.3fx, CPU %.3fx\n", $1 / $3, $2 / $4 }'
