#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (a build folder of their own) and
# runs each one: first on the kept regression inputs, then for a bounded time
# from a small seed corpus. Exits non-zero when any target crashes or breaks
# an invariant; the crashing input is left in build/fuzz/crashes/<target>/ and
# printed in hex, ready to be kept in fuzz/regressions/<target>/<name>.hex.
#
#   TESSALY_FUZZ_SECONDS  time per target (default 60)
#   TESSALY_FUZZ_TARGETS  which targets (default "decode scan export")
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${TESSALY_FUZZ_SECONDS:-60}"
targets="${TESSALY_FUZZ_TARGETS:-decode scan export}"
folder="$top/build/fuzz"

# The default clang and its fuzzer runtime; the rest of the project builds
# with g++.
clang="$(command -v clang++ || true)"
runtime_ok() {
    [ -n "$clang" ] && echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        "$clang" -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - 2>/dev/null
}
if ! runtime_ok; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    # clang-N's fuzzer runtime is in libclang-rt-N-dev, N being the version
    # the default clang is (14 on Debian 12).
    echo "Installing: clang"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang
    major="$(clang++ -dumpversion | cut -d. -f1)"
    echo "Installing: libclang-rt-$major-dev"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "libclang-rt-$major-dev"
    clang="$(command -v clang++)"
    runtime_ok || { echo "clang++ cannot link libFuzzer programs" >&2; exit 2; }
fi

(cd "$top" && cmake --preset fuzz -DCMAKE_CXX_COMPILER="$clang" >/dev/null &&
    cmake --build --preset fuzz)

# Seeds: small inputs of the shapes each target reads, so that the first
# minute is not spent finding a byte-order mark or a table's layout.
seed() {  # seed TARGET NAME PRINTF-FORMAT
    mkdir -p "$folder/corpus/$1"
    printf "$3" >"$folder/corpus/$1/$2"
}
seed decode utf8 'caf\303\251 salad\n\f'
seed decode utf16le '\377\376s\000a\000l\000a\000d\000'
seed decode utf16be '\376\377\000S\000a\000l\000a\000d'
seed decode odd '\377\376s\000a\000l\000a\000d'
seed decode surrogates '\377\376\000\330\000\334\075\330\000\336'
seed scan ascii '\001\005\000s\000a\000l\000a\000d\000G\000r\000e\000e\000n\000 \000S\000A\000L\000A\000D\000 \000s\000a\000l\000a\000d\000'
seed scan dotted '\000\001\000i\000\060\001x\000'
seed scan overlap '\377\002\000a\000a\000a\000a\000a\000a\000'
seed scan surrogate '\000\002\000\001\330\001\334\001\330\001\334\001\330\001\334'
seed export two '\002\004\000R\000s\000\002\000W\000\202\003\000a\000.\000p\000\003\000o\000n\000e\000\002\003\000b\000.\000p\000\002\000t\000w\000'
seed export none '\000\001'
seed export ragged '\001\001\000H\000\005\001\000x\000\000\000\000\000\001\000 \000\000\000\000\000\200'

# Regression inputs: kept as files, or as hex text (*.hex) when binary.
regressions() {  # regressions TARGET -> folder of raw inputs
    local out="$folder/regressions/$1"
    rm -rf "$out"
    mkdir -p "$out"
    local f
    for f in "$top/fuzz/regressions/$1"/*; do
        [ -f "$f" ] || continue
        case "$f" in
            *.hex) printf '%b' "$(tr -d ' \t\r\n' <"$f" | sed 's/\(..\)/\\x\1/g')" >"$out/$(basename "$f" .hex)" ;;
            *.md | *.txt.note) ;;
            *) cp "$f" "$out/" ;;
        esac
    done
    echo "$out"
}

status=0
summary=""
for t in $targets; do
    bin="$folder/fuzz/fuzz_$t"
    rm -rf "$folder/crashes/$t"
    mkdir -p "$folder/crashes/$t"
    reg="$(regressions "$t")"
    if [ -n "$(ls -A "$reg")" ]; then
        echo "== fuzz_$t: regression inputs"
        if ! "$bin" "$reg"/* >"$folder/fuzz_$t.regressions.log" 2>&1; then
            tail -n 40 "$folder/fuzz_$t.regressions.log" >&2
            echo "fuzz_$t: a regression input fails again" >&2
            status=1
            summary+="fuzz_$t: regression failed"$'\n'
            continue
        fi
    fi
    echo "== fuzz_$t: ${seconds}s"
    log="$folder/fuzz_$t.log"
    if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$folder/crashes/$t/" "$folder/corpus/$t" >"$log" 2>&1; then
        runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
        summary+="fuzz_$t: ${runs} runs in ${seconds}s, no crash"$'\n'
    else
        tail -n 60 "$log" >&2
        status=1
        for crash in "$folder/crashes/$t"/*; do
            [ -f "$crash" ] || continue
            echo "fuzz_$t crashed on $crash; keep it as fuzz/regressions/$t/$(basename "$crash").hex:" >&2
            od -An -v -tx1 "$crash" | tr -d ' \n' | fold -w 64 >&2
            echo >&2
        done
        summary+="fuzz_$t: CRASH (see above)"$'\n'
    fi
done
printf '%s' "$summary"
exit "$status"
