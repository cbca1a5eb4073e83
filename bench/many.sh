#!/usr/bin/env bash
# The first and the second search over many distinct small PDFs: N generated
# one-page PDFs (100,000 by default, a thousand to a folder), each holding 3
# to 20 sentences drawn from the texts of the real corpus, then:
#   - cold: tessaly-search for a rare word with an empty text cache, against
#     `xargs -P2 pdftotext` over the same files (each text to a .txt file in
#     a scratch folder, as the cache keeps each text too);
#   - warm: the same search again with the same cache, against `find`
#     listing and stating the same files; its rows against the cold run's;
#   - the candidate index's size against the size of the texts.
#
#   [N=100000] [ROUNDS=3] [TREE=folder] [TEXTS=file.txt] [KEEP=1] \
#       bench/many.sh BUILD_DIR CORPUS_DIR [RARE_WORD]
#
# The sentences come from the first pages of CORPUS_DIR's PDFs, or from
# TEXTS when given (any UTF-8 text, such as the corpus's whole pdftotext
# output). The PDFs are written directly (a few hundred bytes of PDF around
# a text stream in a standard font), so that making 100,000 takes seconds.
# TREE is where they go (default: inside the work folder); an existing TREE
# is refused rather than emptied. KEEP=1 leaves the work folder (cache,
# outputs) and the tree for a closer look. Timing never fails the script; warm rows
# that differ from the cold ones do.
set -u -o pipefail
die() {
    echo "many: $*" >&2
    exit 2
}
[[ $# -ge 2 && $# -le 3 ]] || die "usage: $0 BUILD_DIR CORPUS_DIR [RARE_WORD]"
search="$(cd "$1" && pwd)/bin/tessaly-search"
corpus="$(cd "$2" && pwd)"
rare="${3:-zebra}"
count="${N:-100000}"
rounds="${ROUNDS:-3}"
[[ -x "$search" ]] || die "build tessaly-search in $1"
command -v python3 >/dev/null || die "python3 is needed to write the PDFs"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-many.XXXXXX")" || die "cannot make a work folder"
tree="${TREE:-$work/tree}"
[[ -e "$tree" ]] && die "$tree exists; give a TREE that does not"
cleanup() {
    if [[ "${KEEP:-0}" == 1 ]]; then
        echo "kept: $work (cache and outputs), $tree" >&2
        return
    fi
    rm -rf "$work"
    [[ -n "${TREE:-}" ]] && rm -rf "$TREE"
}
trap cleanup EXIT
export XDG_CACHE_HOME="$work/cache"
text="$XDG_CACHE_HOME/Marrowind/Tessaly/text"
index="$text/candidates.sqlite"

TIMEFORMAT='%R'
timed() { # NAME COMMAND...: appends the wall time to $work/NAME.times
    { time "${@:2}" >"$work/$1.out" 2>/dev/null; } 2>>"$work/$1.times"
}
best() { sort -g "$work/$1.times" | head -n1; }

texts="${TEXTS:-}"
if [[ -z "$texts" ]]; then
    texts="$work/corpus.txt"
    find "$corpus" -name '*.pdf' -print0 |
        xargs -0 -P2 -n 32 sh -c 'for f; do pdftotext -q -l 4 -enc UTF-8 "$f" -; done' sh \
            >"$texts" 2>/dev/null
fi

timed make python3 - "$texts" "$tree" "$count" "$rare" <<'EOF'
import os, random, re, sys
texts, tree, count, rare = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].lower()
with open(texts, encoding="utf-8", errors="replace") as f:
    flat = re.sub(r"\s+", " ", f.read())
# Printable ASCII only: the standard fonts' encoding then gives the same
# characters back through pdftotext.
pool = [s for s in re.split(r"(?<=[.!?]) ", flat)
        if 30 <= len(s) <= 240 and re.fullmatch(r"[ -~]+", s)]
rng = random.Random(20261209)

def lines(sentences):
    out, line = [], ""
    for word in " ".join(sentences).split(" "):
        if line and len(line) + 1 + len(word) > 90:
            out.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    return out + [line]

def pdf(body):
    esc = lambda s: s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    stream = "BT /F1 10 Tf 40 800 Td 13 TL\n" + "".join(
        f"({esc(l)}) '\n" for l in body) + "ET\n"
    objs = ["<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
            "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
            "/Encoding /WinAnsiEncoding >>",
            f"<< /Length {len(stream)} >>\nstream\n{stream}endstream"]
    out, offsets = "%PDF-1.4\n", []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n{o}\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objs) + 1}\n0000000000 65535 f \n"
    out += "".join(f"{o:010d} 00000 n \n" for o in offsets)
    out += f"trailer\n<< /Size {len(objs) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n"
    return out.encode("latin-1")

holding = 0
for i in range(count):
    folder = os.path.join(tree, f"box{i // 1000:03d}")
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    chosen = rng.sample(pool, rng.randint(3, 20))
    holding += any(rare in s.lower() for s in chosen)
    with open(os.path.join(folder, f"doc{i:06d}.pdf"), "wb") as f:
        f.write(pdf(lines(chosen)))
print(f"{len(pool)} sentences to draw from; {holding} files hold \"{rare}\"")
if holding == 0:
    print("(no file holds it, so the rows compare trivially: give another word)")
EOF
[[ "$(find "$tree" -name '*.pdf' | wc -l)" == "$count" ]] || die "could not write the $count PDFs"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tree: $count PDFs, $(du -sh "$tree" | cut -f1), written in $(best make) s; $(cat "$work/make.out")"
# The identity index trusts a file only once its times lie a few seconds back.
sleep 4

timed cold "$search" "$rare" "$tree"
mkdir -p "$work/txt"
timed xargs sh -c "find '$tree' -name '*.pdf' -print0 |
    xargs -0 -P2 -n 64 sh -c 'for f; do pdftotext -q \"\$f\" \"$work/txt/\${f##*/}.txt\"; done' sh"
for ((round = 1; round <= rounds; ++round)); do
    timed find find "$tree" -name '*.pdf' -printf '%s %T@ %C@ %i\n'
    timed warm "$search" "$rare" "$tree"
done
cmp -s "$work/cold.out" "$work/warm.out" && same="the same" || same="DIFFERENT"

index_bytes=$(stat -c %s "$index" 2>/dev/null || echo 0)
indexed=$(sqlite3 "$index" 'SELECT count(*) FROM entries' 2>/dev/null || echo "?")
text_bytes=$(find "$work/txt" -name '*.txt' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
cache_bytes=$(du -sb "$text" | cut -f1)

echo "rows: \"$rare\" $(wc -l <"$work/cold.out") cold, $(wc -l <"$work/warm.out") warm ($same)"
printf '%-52s %8.2f s\n' "cold tessaly-search \"$rare\" (empty cache)" "$(best cold)" \
    "xargs -P2 -n 64 pdftotext (to .txt files)" "$(best xargs)" \
    "warm tessaly-search \"$rare\" (best of $rounds)" "$(best warm)" \
    "find -printf (list and stat, best of $rounds)" "$(best find)"
echo "warm rounds: $(paste -sd' ' "$work/warm.times") s"
awk -v c="$(best cold)" -v x="$(best xargs)" 'BEGIN { printf "cold / xargs:   %.2f\n", c / x }'
awk -v w="$(best warm)" -v f="$(best find)" 'BEGIN { printf "warm / find:    %.2f (warm goal < 2 s)\n", w / f }'
awk -v i="$index_bytes" -v t="$text_bytes" -v c="$cache_bytes" -v n="$indexed" 'BEGIN {
    share = t > 0 ? 100 * i / t : 0
    printf "index: %.1f MB for %s texts of %.1f MB (%.0f %%); the cache takes %.1f MB\n", i / 1e6, n, t / 1e6, share, c / 1e6
}'
[[ "$same" == "the same" ]] || exit 1
exit 0
