#!/usr/bin/env python3
"""Fails on a bare %s or %S inside a wide string literal of our sources.

mingw's C++ gives the ISO wide printf functions the C99 meanings, the opposite of
Microsoft's: wide format strings write %ls for wide text and %hs for 8-bit text.
usage: check_wide_formats.py <source root>
"""
import os
import re
import sys

LITERAL = re.compile(r'L"((?:[^"\\]|\\.)*)"')
BARE = re.compile(r'%(?![lh%])[-+ #0-9.*]*[sS]')
FOLDERS = ("windows", "tests", "tools", "bench", "macos")
ENDINGS = (".c", ".cc", ".cpp", ".h", ".hpp", ".mm")


def main():
    root = sys.argv[1]
    hits, files = [], 0
    for folder in FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if not name.endswith(ENDINGS):
                    continue
                files += 1
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        for m in LITERAL.finditer(line):
                            if BARE.search(m.group(1).replace("%%", "")):
                                hits.append(f"{path}:{number}: {line.strip()}")
    for h in hits:
        print(h)
    print(f"checked {files} files, {len(hits)} bare %s/%S in wide literals")
    return 1 if hits else 0


if __name__ == "__main__":
    sys.exit(main())
