#!/usr/bin/env python3
"""Checks that every include of our sources runs down the rooms.

The rooms, lowest first (a room may include itself and the rooms it lists):

    Platform     -
    Common       Platform
    Contracts    Platform
    Framework    Platform Common Contracts
    Dtm          Platform Common Contracts Framework
    DeviceModel  Platform Common Contracts Framework Dtm
    DtmSpecific  Platform Common Contracts Framework Dtm DeviceModel
    UI           Platform Common Contracts Framework
    Modules      every room
    tools, tests every room (not checked)

An include names its room by its first path element ("Dtm/Frame/UserInfo.h");
an include of a file beside the includer (no room) and a system header
(<...>) are not checked. Every source (.h, .hpp, .cpp, .cc, .c, .inl) under
the checked rooms is read.

    tools/check-layering.py [root]     (root: the checkout, by default the
                                        folder above this script)

Prints one line per include that runs up, "file:line: <room> includes
<room>: #include ...", and exits 1 when there is one, 0 otherwise, 2 when the
root holds none of the rooms.
"""
import os
import re
import sys

BELOW = {
    "Platform": set(),
    "Common": {"Platform"},
    "Contracts": {"Platform"},
    "Framework": {"Platform", "Common", "Contracts"},
    "Dtm": {"Platform", "Common", "Contracts", "Framework"},
    "DeviceModel": {"Platform", "Common", "Contracts", "Framework", "Dtm"},
    "DtmSpecific": {"Platform", "Common", "Contracts", "Framework", "Dtm", "DeviceModel"},
    "UI": {"Platform", "Common", "Contracts", "Framework"},
    "Modules": {"Platform", "Common", "Contracts", "Framework", "Dtm", "DeviceModel", "DtmSpecific", "UI"},
}
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def check(root):
    rooms = [room for room in BELOW if os.path.isdir(os.path.join(root, room))]
    if not rooms:
        print(f"check-layering: no room under {root}", file=sys.stderr)
        return 2
    known = set(BELOW) | {"tools", "tests"}
    faults = 0
    for room in sorted(rooms):
        for folder, subfolders, files in os.walk(os.path.join(root, room)):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                shown = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        found = INCLUDE.match(line)
                        if not found:
                            continue
                        target = found.group(1).split("/")[0]
                        if "/" not in found.group(1) or target not in known or target == room:
                            continue
                        if target not in BELOW[room]:
                            print(f"{shown}:{number}: {room} includes {target}: {line.strip()}")
                            faults += 1
    if faults:
        print(f"check-layering: {faults} include(s) run up the rooms", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    default = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else default))
