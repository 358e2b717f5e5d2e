#!/usr/bin/env python3
"""Fails when a document names in backticks what the code does not have: a path that is not
there, or a name that no source file holds as a word. A renamed function or file is then
found in the notes at once, not by the next reader.

usage: project_files ... | check-names.py DOCUMENT...   (the code's files, one a line, on stdin)
"""
import os
import re
import sys

WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
SPAN = re.compile(r"`([^`\n]+)`")
SUFFIXES = (".sh", ".py", ".cpp", ".h", ".c", ".cmake", ".txt", ".md", ".json")


def main():
    documents = sys.argv[1:]
    if not documents:
        sys.exit(__doc__.strip().splitlines()[-1])
    files = [line for line in sys.stdin.read().splitlines() if line]
    code = [f for f in files if f not in documents and is_code(f)]
    if not code:
        sys.exit("check-names: no code file given")
    words = set()
    for path in code:
        with open(path, encoding="utf-8", errors="replace") as source:
            words.update(WORD.findall(source.read()))
    base_names = {os.path.basename(f) for f in files}
    missing = []
    for document in documents:
        with open(document, encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                for span in SPAN.findall(line):
                    why = unknown(span, words, files, base_names)
                    if why:
                        missing.append(f"{document}:{number}: `{span}`: {why}")
    for line in missing:
        print(line, file=sys.stderr)
    if missing:
        sys.exit(1)
    print(f"names: every name of {', '.join(documents)} is in the code")


def is_code(path):
    """Sources and scripts: what the program and its tools are made of, not what describes them."""
    if path.endswith((".cpp", ".h", ".c", ".sh", ".py", ".cmake")) or \
            os.path.basename(path) == "CMakeLists.txt":
        return True
    with open(path, "rb") as file:
        return file.read(2) == b"#!"


def unknown(span, words, files, base_names):
    """Why the span names nothing the project has; empty when it does."""
    first = span.split()[0]
    if first.startswith(("/", "~")):
        return ""  # the system's, not the project's
    if "/" in first or first.endswith(SUFFIXES):
        if "/" not in first:
            return "" if first in base_names else "no such file"
        folder = first.rstrip("/") + "/"
        if first in files or any(f.startswith(folder) for f in files):
            return ""
        return "no such file or folder"
    absent = [w for w in WORD.findall(span) if w not in words]
    return f"not in the code: {', '.join(absent)}" if absent else ""


main()
