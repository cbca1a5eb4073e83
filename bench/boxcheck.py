#!/usr/bin/env python3
"""Checks the rows `tessaly-search -n --boxes` printed: the share of rows
placed, and for a sample of placed rows that each rectangle lies inside its
page and that the words `pdftotext -bbox-layout` has under the rectangles
spell the occurrence (folded: case, white space, hyphens, ligatures).

    tessaly-search -n --boxes PHRASE FILES... | boxcheck.py PHRASE [SAMPLE]

Prints figures; exits 1 when a placed row's words do not spell the phrase.
"""
import html
import random
import re
import subprocess
import sys
import unicodedata

phrase = sys.argv[1]
sample = int(sys.argv[2]) if len(sys.argv) > 2 else 300


def fold(s):
    s = unicodedata.normalize("NFKC", s).casefold()
    return re.sub(r"[\s\-\u00ad\u2010\u2011\u2212]", "", s)


def unescape(field):
    return field.replace("\\\\", "\x00").replace("\\t", "\t").replace("\\n", "\n") \
        .replace("\\f", "\f").replace("\x00", "\\")


rows = []
for raw in sys.stdin.buffer:
    fields = raw.decode("utf-8", "replace").rstrip("\n").split("\t")
    if len(fields) < 4:
        continue
    rows.append((unescape(fields[0]), int(fields[1]), fields[-1]))
placed = [r for r in rows if not r[2].endswith(":none")]
print(f"{phrase!r}: {len(rows)} rows, {len(placed)} placed "
      f"({100.0 * len(placed) / max(1, len(rows)):.2f} %)")

pages = {}


def page_words(path, page):
    key = (path, page)
    if key not in pages:
        info = subprocess.run(["pdfinfo", "-box", "-f", str(page), "-l", str(page), path],
                              capture_output=True).stdout.decode("latin-1")
        media = [float(v) for v in re.search(r"MediaBox:\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)",
                                              info).groups()]
        rot = int(re.search(r"rot:\s+(\d+)", info).group(1)) % 360
        out = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), "-bbox-layout",
                              path, "-"], capture_output=True).stdout.decode("utf-8", "replace")
        words = [(float(a), float(b), float(c), float(d), html.unescape(t)) for a, b, c, d, t in
                 re.findall(r'<word xMin="([^"]+)" yMin="([^"]+)" xMax="([^"]+)" yMax="([^"]+)">'
                            r'(.*?)</word>', out)]
        pages[key] = (media, rot, words)
    return pages[key]


def to_frame(x, y, media, rot):
    x0, y0, x1, y1 = media
    return {0: (x - x0, y1 - y), 90: (y - y0, x - x0), 180: (x1 - x, y - y0),
            270: (y1 - y, x1 - x)}[rot]


random.seed(29)
checked = wrong = outside = 0
for path, page, field in random.sample(placed, min(sample, len(placed))):
    media, rot, words = page_words(path, page)
    spelled = ""
    for rect in field.split(":", 1)[1].split(";"):
        ux0, uy0, ux1, uy1 = (float(v) for v in rect.split(","))
        if ux0 < media[0] - 1 or uy0 < media[1] - 1 or ux1 > media[2] + 1 or uy1 > media[3] + 1:
            outside += 1
        a = to_frame(ux0, uy0, media, rot)
        b = to_frame(ux1, uy1, media, rot)
        fx0, fx1 = sorted((a[0], b[0]))
        fy0, fy1 = sorted((a[1], b[1]))
        for wx0, wy0, wx1, wy1, text in words:
            ix = min(fx1, wx1) - max(fx0, wx0)
            iy = min(fy1, wy1) - max(fy0, wy0)
            if ix > 0.01 and iy > 0.5 * min(fy1 - fy0, wy1 - wy0):
                spelled += text
    checked += 1
    if fold(phrase) not in fold(spelled):
        wrong += 1
        print(f"  WRONG {path} page {page} {field}: {spelled[:80]!r}")
print(f"  checked {checked} placed rows: {wrong} wrong, {outside} rectangles outside the page")
sys.exit(1 if wrong else 0)
