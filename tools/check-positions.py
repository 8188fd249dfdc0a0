#!/usr/bin/env python3
"""Checks that every log position of the product sources names a function
that exists.

A log position is a text u"CClass::Function" (alone or followed by " - "
and a note: KR70_POSITION, the logger's and the exceptions' position
arguments): it tells a field engineer where a
log entry or an error came from, so it must name a member function declared
in the tree. A position is accepted when some source outside tests/ and
tools/ defines CClass::Function, or the header that declares class CClass
declares Function; the class's own name (u"CClass::CClass", the
constructor) and the destructor count too.

    tools/check-positions.py [root]

Prints "file:line: position names no function: <position>" for each fault
and exits 1 when there is one, 0 otherwise, 2 when the root holds no source.
The suite runs it (CTest label layering: Positions.*).
"""
import importlib.util
import os
import re
import sys

POSITION = re.compile(r'u"(C[A-Za-z0-9_]+)::(~?[A-Za-z_][A-Za-z0-9_]*)(?:"| - )')


def rooms_check():
    """tools/check-layering.py as a module: its table of rooms and its walk over their sources."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layering.py")
    found = importlib.util.spec_from_file_location("check_layering", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def read_sources(root):
    layering = rooms_check()
    return {shown: "\n".join(lines) + "\n" for _, shown, lines in layering.sources(root, layering.BELOW)}


def class_bodies(texts):
    """{class name: [its declaration's text]} for every class or struct declared with a body."""
    bodies = {}
    opening = re.compile(r'\b(?:class|struct)\s+(?:KR70_\w+(?:\([^)]*\))?\s+)?(C[A-Za-z0-9_]+)\b[^;{(]*\{')
    for text in texts.values():
        for found in opening.finditer(text):
            depth, at = 1, found.end()
            while depth and at < len(text):
                depth += {"{": 1, "}": -1}.get(text[at], 0)
                at += 1
            bodies.setdefault(found.group(1), []).append(text[found.end():at])
    return bodies


def check(root):
    texts = read_sources(root)
    if not texts:
        print(f"check-positions: no source under {root}", file=sys.stderr)
        return 2
    everything = "\n".join(texts.values())
    defined = set(re.findall(r"\b(C[A-Za-z0-9_]+)::~?([A-Za-z_][A-Za-z0-9_]*)\s*\(", everything))
    bodies = class_bodies(texts)
    known = {}
    faults = 0
    for shown in sorted(texts):
        for number, line in enumerate(texts[shown].splitlines(), 1):
            for found in POSITION.finditer(line):
                cls, function = found.groups()
                key = (cls, function)
                if key not in known:
                    name = re.escape(function.lstrip("~"))
                    known[key] = (function.lstrip("~") == cls
                                  or (cls, function.lstrip("~")) in defined
                                  or any(re.search(rf"(?<![\w.>:]){name}\s*\(", body) for body in bodies.get(cls, [])))
                if not known[key]:
                    print(f"{shown}:{number}: position names no function: {cls}::{function}")
                    faults += 1
    if faults:
        print(f"check-positions: {faults} position(s) name no function", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    default = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else default))
