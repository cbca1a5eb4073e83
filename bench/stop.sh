#!/usr/bin/env bash
# How long tessaly-search takes to end after SIGTERM (or SIGINT), in the
# phases of a search: a conversion that takes long, the scan of a large text
# full of occurrences, a read of the passwords from standard input that
# never ends, a write to a pipe nobody reads. Prints the milliseconds from
# the signal to the end and the exit status; never fails on the figures.
#
#   [SIGNAL=TERM] [DELAY=1.5] bench/stop.sh BUILD_DIR [TESSALY_SEARCH]
#
# DELAY: seconds between the start and the signal. A stand-in pdftotext
# (first on the PATH) gives the texts; cache and settings are a scratch
# home's.
set -u -o pipefail
die() {
    echo "stop: $*" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 2 ]] || die "usage: $0 BUILD_DIR [TESSALY_SEARCH]"
search="${2:-$(cd "$1" && pwd)/bin/tessaly-search}"
[[ -x "$search" ]] || die "build tessaly-search in $1"
signal="${SIGNAL:-TERM}"
delay="${DELAY:-1.5}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-stop.XXXXXX")" || die "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" TEMP="$work/temp"
mkdir -p "$work/bin" "$TEMP"
# The second line of a stand-in PDF says what its conversion does.
cat >"$work/bin/pdftotext" <<'EOF'
#!/bin/sh
case "$(sed -n 2p "$1")" in
slow) sleep 60 ;;
big) head -c 33554431 /dev/zero | tr '\0' 'a' ;;
*) echo "a few words" ;;
esac
printf '\f'
EOF
chmod +x "$work/bin/pdftotext"
export PATH="$work/bin:$PATH"
for kind in slow big small; do
    printf '%%PDF-1.4\n%s\n' "$kind" >"$work/$kind.pdf"
done
mkfifo "$work/never" "$work/full"
# Held open by us: standard input that never ends, standard output that
# nobody reads.
exec 3<>"$work/never" 4<>"$work/full"

# NAME IN OUT ARGS...: the program reads IN and writes OUT.
measure() {
    local name="$1" in="$2" out="$3"
    shift 3
    "$search" "$@" <"$in" >"$out" &
    local pid=$!
    sleep "$delay"
    local start end status
    start=$(date +%s%N)
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    end=$(date +%s%N)
    printf '%-34s %8d ms  exit %d\n' "$name" $(((end - start) / 1000000)) "$status"
}

printf '%-34s %11s\n' "phase (SIG$signal after ${delay}s)" "to the end"
measure "converting" /dev/null /dev/null a "$work/slow.pdf"
measure "scanning 32 MB of occurrences" /dev/null /dev/null a "$work/big.pdf"
measure "reading passwords" "$work/never" /dev/null --password-file - a "$work/small.pdf"
measure "writing to a full pipe" /dev/null "$work/full" a "$work/big.pdf"
exec 3>&- 4>&-
echo "left in TEMP: $(find "$TEMP" -mindepth 1 | wc -l) entries"
