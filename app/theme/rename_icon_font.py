#!/usr/bin/env python3
"""Writes a copy of a font under another family name.

    rename_icon_font.py INPUT.ttf OUTPUT.ttf "Family Name"

The embedded icon font gets a family of its own: under its usual name, a copy installed on the
system (the same font as WOFF2, which must be decompressed on every start) may be picked instead.

The copy is the same bytes for the same input (the font's modification time is kept), and an
output that already holds them is left alone: a rewrite would make the resources and the
libraries that embed them build again at every configure.
"""

import io
import os
import sys

from fontTools.ttLib import TTFont

FAMILY, FULL_NAME, POSTSCRIPT_NAME, TYPOGRAPHIC_FAMILY = 1, 4, 6, 16


def renamed(source, family):
    font = TTFont(source, recalcTimestamp=False)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (FAMILY, FULL_NAME, TYPOGRAPHIC_FAMILY):
            value = family
        elif record.nameID == POSTSCRIPT_NAME:
            value = family.replace(" ", "") + "-Regular"
        else:
            continue
        names.setName(value, record.nameID, record.platformID, record.platEncID, record.langID)
    data = io.BytesIO()
    font.save(data)
    return data.getvalue()


def main():
    source, target, family = sys.argv[1:4]
    data = renamed(source, family)
    try:
        with open(target, "rb") as existing:
            if existing.read() == data:
                return
    except FileNotFoundError:
        pass
    partial = target + ".tmp"
    with open(partial, "wb") as output:
        output.write(data)
    os.replace(partial, target)


if __name__ == "__main__":
    main()
