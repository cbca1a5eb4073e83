#!/usr/bin/env python3
"""An independent count of the occurrences that the default matching finds.

    foldref.py [--match-case] PHRASE... -- TEXT_FILE...

Prints "N<TAB>COUNT<TAB>WHOLE_WORDS<TAB>TEXT_FILE" for the N-th phrase (from
0) and every text file (pdftotext's output, UTF-8): its occurrences, and
those that are whole words. Written apart from the program, on Python's own
Unicode tables: white space runs are one space, typographic quotes, hyphens
and ligatures are their plain characters, each letter with its accents is
compared in its composed canonical form, case is folded by str.casefold()
(Unicode's full case folding, but U+0130 is plain i), soft hyphens and
zero-width characters are not there; a hyphen of the phrase between two
letters may be absent in the text; a match neither begins nor ends between
a letter and its accents, and matches that begin in the same character of
the text (inside a ligature, or in the letters one character folds to, as
ss of ß) count once.
"""
import re
import sys
import unicodedata

SPACES = set("\t\n\v\f\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000") | {
    chr(c) for c in range(0x2000, 0x200B)}
AWAY = set("\xad\u200b\u200c\u200d\u2060\ufeff")
MAPPED = {**{c: "'" for c in "\u2018\u2019\u201a\u201b\u2032\u02bc"},
          **{c: '"' for c in "\u201c\u201d\u201e\u201f\u2033"},
          **{c: "-" for c in "\u2010\u2011\u2212"},
          "\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi", "\ufb04": "ffl",
          "\ufb05": "st", "\ufb06": "st"}


def joins(c):
    o = ord(c)
    return unicodedata.combining(c) != 0 or 0x1161 <= o <= 0x1175 or 0x11A8 <= o <= 0x11C2


def case_fold(cluster):
    """The cluster (composed) case folded, composed again, and whether one
    character gave several letters."""
    folded = "".join("i" if c == "\u0130" else c.casefold() for c in cluster)
    folded = unicodedata.normalize("NFC", folded.replace("\u02bc", "'"))
    return folded, len(cluster) == 1 and len(cluster.casefold()) > 1


def fold(text, ignore_case):
    """The folded characters, each with the index of the character it came
    from and whether a match may begin there."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in SPACES:
            j = i
            while j < n and (text[j] in SPACES or text[j] in AWAY):
                j += 1
            out.append((" ", i, True))
            i = j
        elif c in AWAY:
            i += 1
        elif c in MAPPED:
            for m in MAPPED[c]:
                out.append((m, i, True))
            i += 1
        else:
            j = i + 1
            while j < n and joins(text[j]) and j - i < 32:
                j += 1
            cluster = unicodedata.normalize("NFC", text[i:j])
            several = False
            if ignore_case:
                cluster, several = case_fold(cluster)
            begins = i == 0 or not joins(c)
            for k, m in enumerate(cluster):
                may = begins if k == 0 else several and not is_mark(m)
                out.append((m, i, may))
            i = j
    return out


def is_mark(c):
    return unicodedata.category(c).startswith("M")


def is_word(c):
    return c == "_" or unicodedata.category(c)[0] in "LNM"


def pattern(needle):
    """A hyphen between two letters may be absent."""
    out = []
    for k, c in enumerate(needle):
        absent = c == "-" and 0 < k < len(needle) - 1 and \
            needle[k - 1].isalpha() and needle[k + 1].isalpha()
        out.append("-?" if absent else re.escape(c))
    return re.compile("(?=(" + "".join(out) + "))")


def count(text, folded, phrase, ignore_case, word):
    needle = "".join(c for c, _, _ in fold(phrase, ignore_case))
    if not needle:
        return 0
    chars = "".join(c for c, _, _ in folded)
    starts = set()
    for match in pattern(needle).finditer(chars):
        at = match.start()
        end = at + len(match.group(1))
        src = folded[at][1]
        inside = at > 0 and folded[at - 1][1] == src
        ok = folded[at][2]
        if end < len(chars) and folded[end][1] == folded[end - 1][1] and is_mark(chars[end]):
            ok = False
        if ok and word:
            if is_word(needle[0]):
                k = src
                while k > 0 and text[k - 1] in AWAY:
                    k -= 1
                if inside or (k > 0 and is_word(text[k - 1])):
                    ok = False
            if is_word(needle[-1]) and end < len(chars) and is_word(chars[end]):
                ok = False
        if ok:
            starts.add(src)
    return len(starts)


def main(argv):
    ignore_case = True
    if argv and argv[0] == "--match-case":
        ignore_case = False
        argv = argv[1:]
    split = argv.index("--")
    phrases, files = argv[:split], argv[split + 1:]
    for f in files:
        with open(f, encoding="utf-8", errors="replace") as h:
            text = h.read()
        folded = fold(text, ignore_case)
        for n, phrase in enumerate(phrases):
            print(f"{n}\t{count(text, folded, phrase, ignore_case, False)}\t"
                  f"{count(text, folded, phrase, ignore_case, True)}\t{f}")


if __name__ == "__main__":
    main(sys.argv[1:])
