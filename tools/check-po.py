#!/usr/bin/env python3
"""Checks the window's catalogs against its code (the window's folder and
the options', whose table holds the menu's labels): every text the code marks
for translation (Tr, TrLater) must have a translation in each catalog
(po/*.po), and the template (po/quillimo.pot) must list exactly those texts.
A new label therefore cannot ship untranslated. Prints each gap; exit 1 when
there is one.

usage: check-po.py SOURCES_DIR... PO_DIR
"""

import ast
import glob
import os
import re
import subprocess
import sys
import tempfile

ENTRY = re.compile(r'^(#,[^\n]*\n)?msgid ((?:"(?:[^"\\]|\\.)*"\n?)+)msgstr ((?:"(?:[^"\\]|\\.)*"\n?)+)',
                   re.MULTILINE)


def unquote(lines):
    return "".join(ast.literal_eval(part) for part in re.findall(r'"(?:[^"\\]|\\.)*"', lines))


def entries(path):
    """{msgid: (msgstr, fuzzy)} of a .po or .pot file, the header left out."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = {}
    for m in ENTRY.finditer(text):
        msgid = unquote(m.group(2))
        if msgid:
            found[msgid] = (unquote(m.group(3)), bool(m.group(1) and "fuzzy" in m.group(1)))
    return found


def marked_texts(sources):
    """The texts the code marks, as xgettext extracts them."""
    files = sorted(f for folder in sources for f in glob.glob(os.path.join(folder, "*.cc")))
    with tempfile.TemporaryDirectory() as work:
        pot = os.path.join(work, "marked.pot")
        subprocess.run(["xgettext", "--from-code=UTF-8", "--language=C++", "--keyword=Tr",
                        "--keyword=TrLater", "--force-po", "-o", pot, *files], check=True)
        return set(entries(pot))


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    *sources, po_dir = sys.argv[1:]
    marked = marked_texts(sources)
    gaps = []
    template = os.path.join(po_dir, "quillimo.pot")
    listed = set(entries(template)) if os.path.exists(template) else set()
    for text in sorted(marked - listed):
        gaps.append(f"{template}: the code's text \"{text}\" is not in the template")
    for text in sorted(listed - marked):
        gaps.append(f"{template}: \"{text}\" is no longer in the code")
    catalogs = sorted(glob.glob(os.path.join(po_dir, "*.po")))
    if not catalogs:
        gaps.append(f"{po_dir}: no catalog (*.po)")
    for catalog in catalogs:
        have = entries(catalog)
        language = os.path.splitext(os.path.basename(catalog))[0]
        for text in sorted(marked):
            translation, fuzzy = have.get(text, ("", False))
            if not translation or fuzzy:
                gaps.append(f"{catalog}: no {language} text for \"{text}\"")
    for gap in gaps:
        print(gap)
    print(f"{len(marked)} texts, {len(catalogs)} catalogs: "
          f"{'complete' if not gaps else f'{len(gaps)} gaps'}")
    return 1 if gaps else 0


if __name__ == "__main__":
    sys.exit(main())
