#!/usr/bin/env python3
"""Writes xml/RvcodepagesTables.cpp, the 8-bit code-page rows of the XML parser.

The rows come from Python's own codec tables, with these rules:
  * in the ISO rows control bytes have no mapping (0), except tab, line
    feed and carriage return, and 0x7F to 0x9F have none either; the
    US-ASCII row maps 0x00 to 0x7F to themselves and nothing above;
  * ISO-8859-7 follows its 1987 edition (modifier letters at 0xA1, 0xA2;
    no euro, drachma or ypogegrammeni at 0xA4, 0xA5, 0xAA) and ISO-8859-8
    its 1988 edition (overline at 0xAF; no direction marks at 0xFD, 0xFE):
    stored files were written by programs of that age;
  * a byte the codec cannot decode has no mapping.

Usage, from the repository root:  python3 xml/codepages/gen_codepages.py
"""
import codecs
import os

ROWS = [("ISO-8859-%d" % n, "iso8859_%d" % n) for n in range(1, 11)] + [("US-ASCII", "ascii")]
# Later editions added these; the rows keep them unmapped.
LATER_ADDITIONS = {"ISO-8859-7": (0xA4, 0xA5, 0xAA), "ISO-8859-8": (0xFD, 0xFE)}
# Where the older edition mapped a byte to another character.
EDITION_MAPPINGS = {"ISO-8859-7": {0xA1: 0x02BD, 0xA2: 0x02BC}, "ISO-8859-8": {0xAF: 0x203E}}


def row(name, codec):
    out = []
    if codec == "ascii":
        return [b if b < 0x80 else 0 for b in range(256)]
    for b in range(256):
        if b in EDITION_MAPPINGS.get(name, {}):
            out.append(EDITION_MAPPINGS[name][b])
            continue
        if b < 0x20 and b not in (0x09, 0x0A, 0x0D):
            out.append(0)
            continue
        if 0x7F <= b <= 0x9F:
            out.append(0)
            continue
        if b in LATER_ADDITIONS.get(name, ()):
            out.append(0)
            continue
        try:
            ch = codecs.decode(bytes([b]), codec)
        except UnicodeDecodeError:
            out.append(0)
            continue
        out.append(ord(ch))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(os.path.dirname(here), "RvcodepagesTables.cpp")
    lines = [
        "// Generated, do not edit; regenerate with: python3 xml/codepages/gen_codepages.py",
        "// The rules that shape the rows are written in that script.",
        "",
        '#include "Rvcodepages.h"',
        "",
        "// clang-format off",
        "const uint16_t iso[11][256] = {",
    ]
    for name, codec in ROWS:
        values = row(name, codec)
        lines.append("    // " + name)
        lines.append("    {")
        for i in range(0, 256, 8):
            lines.append("        " + " ".join("0x%04X," % v for v in values[i:i + 8]))
        lines.append("    },")
    lines.append("};")
    lines.append("// clang-format on")
    with open(target, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
