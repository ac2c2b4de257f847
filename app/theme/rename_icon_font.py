#!/usr/bin/env python3
"""Writes a copy of a font under another family name.

    rename_icon_font.py INPUT.ttf OUTPUT.ttf "Family Name"

The embedded icon font gets a family of its own: under its usual name, a copy installed on the
system (the same font as WOFF2, which must be decompressed on every start) may be picked instead.
"""

import sys

from fontTools.ttLib import TTFont

FAMILY, FULL_NAME, POSTSCRIPT_NAME, TYPOGRAPHIC_FAMILY = 1, 4, 6, 16


def main():
    source, target, family = sys.argv[1:4]
    font = TTFont(source)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (FAMILY, FULL_NAME, TYPOGRAPHIC_FAMILY):
            value = family
        elif record.nameID == POSTSCRIPT_NAME:
            value = family.replace(" ", "") + "-Regular"
        else:
            continue
        names.setName(value, record.nameID, record.platformID, record.platEncID, record.langID)
    font.save(target)


if __name__ == "__main__":
    main()
