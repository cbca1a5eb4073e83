#!/usr/bin/env python3
"""Writes src/match/casefolddata.h, the full case folding of Unicode
(CaseFolding.txt, status C and F) as compact tables:

    python3 tools/casefolding.py [CaseFolding.txt] > src/match/casefolddata.h

The file comes from Debian's unicode-data package by default
(/usr/share/unicode/CaseFolding.txt). The program needs no Unicode files to
build: the output is committed, and made again only for a new Unicode
version. Status S (the simple folding of what F folds to several characters)
and T (Turkic) are left out.
"""
import re
import sys


def read(path):
    version = "?"
    one, several = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"#\s*CaseFolding-([0-9.]+)\.txt", line)
            if m:
                version = m.group(1)
            line = line.split("#")[0].strip()
            if not line:
                continue
            code, status, mapping = [x.strip() for x in line.split(";")[:3]]
            cp = int(code, 16)
            to = [int(x, 16) for x in mapping.split()]
            if status == "C":
                one[cp] = to[0]
            elif status == "F":
                several[cp] = to
    return version, one, several


def runs(one):
    """(first, last, step, delta): every step-th character from first to last
    folds to itself plus delta."""
    out = []
    for cp, to in sorted(one.items()):
        delta = to - cp
        if out:
            first, last, step, d = out[-1]
            if d == delta and ((step == 0 and cp - last in (1, 2)) or (step and cp - last == step)):
                out[-1] = (first, cp, cp - last, d)
                continue
        out.append((cp, cp, 0, delta))
    return [(a, b, s or 1, d) for a, b, s, d in out]


def main(argv):
    path = argv[1] if len(argv) > 1 else "/usr/share/unicode/CaseFolding.txt"
    version, one, several = read(path)
    assert all(len(v) <= 3 for v in several.values())
    w = sys.stdout.write
    w("// Unicode's full case folding: CaseFolding-%s.txt, status C and F.\n" % version)
    w("// Made by tools/casefolding.py from that file; do not edit.\n")
    w("#pragma once\n\n#include <cstdint>\n\nnamespace tessaly::casefolding {\n\n")
    w("inline constexpr char kUnicodeVersion[] = \"%s\";\n\n" % version)
    w("// Every step-th character from first to last folds to itself plus delta.\n")
    w("struct Run {\n    char32_t first;\n    char32_t last;\n    int step;\n    int delta;\n};\n\n")
    w("// A character that folds to two or three.\n")
    w("struct Several {\n    char32_t from;\n    char32_t to[3];\n};\n\n")
    w("// clang-format off\n")
    w("inline constexpr Run kRuns[] = {\n")
    items = ["{0x%04X, 0x%04X, %d, %d}" % r for r in runs(one)]
    for i in range(0, len(items), 3):
        w("    " + ", ".join(items[i:i + 3]) + ",\n")
    w("};\n\ninline constexpr Several kSeveral[] = {\n")
    items = ["{0x%04X, {%s}}" % (cp, ", ".join("0x%04X" % c for c in (to + [0, 0])[:3]))
             for cp, to in sorted(several.items())]
    for i in range(0, len(items), 2):
        w("    " + ", ".join(items[i:i + 2]) + ",\n")
    w("};\n// clang-format on\n\n}  // namespace tessaly::casefolding\n")


if __name__ == "__main__":
    main(sys.argv)
