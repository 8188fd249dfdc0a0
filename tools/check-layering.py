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

An include names its room by its first path element ("Dtm/Frame/UserDialog.h"),
written with quotes or with angle brackets (the checkout's root is a public
include folder, so <Dtm/...> reaches the room as well); an include relative
to the includer's folder ("../Dtm/Adapter/DTMBase.h") names the room of the
file it reaches. An include of a file beside the includer and a system header
(<vector>, <libxml/tree.h>) are not checked.

Inside Dtm/ and DeviceModel/ the sub-rooms (their first folders: Dtm/Frame,
DeviceModel/UI, ...) have a table of their own (INNER), lowest first: a
sub-room may include itself and the sub-rooms it lists; an include of
another is a fault, and so is a sub-room the table does not hold (a new
folder takes its place in the table). The tables hold no cycle.

    Dtm/Frame          -            state machine, the frame's and the
                                    device-specific object's contracts
    Dtm/DeviceModel    -            the contracts with the device model
    Dtm/Documents      Frame
    Dtm/Functions      Frame Documents
    Dtm/Core           Frame DeviceModel Documents         (data set)
    Dtm/Channels       Frame Documents Functions
    Dtm/UIManager      Frame Documents Functions
    Dtm/Print          Frame DeviceModel Documents Functions
    Dtm/HART           Frame Documents Functions Channels  (the frame's channel's client)
    Dtm/FrameRelation  the sub-rooms above but Print and HART
    Dtm/Adapter        the same and FrameRelation
    Dtm/CoreImpl       every sub-room but Print (the business object)

    DeviceModel/Parameters  -
    DeviceModel/Hart        Parameters
    DeviceModel/UI          Parameters Hart
    DeviceModel/Services    Parameters Hart
    DeviceModel/Methods     Parameters Hart UI (the pages' writers; the UI
                            sees the methods through its own IMethodLookup.h)
    DeviceModel/Model       every sub-room (it assembles the device model)

A cast down to a concrete class of another room (a dynamic_cast,
static_cast or reinterpret_cast to a pointer or reference of a class named
C... declared in another room) is a fault too: the other room is reached
through its contracts. Inside Dtm/ and DeviceModel/ each sub-room counts as a
room of its own here: a cast in Dtm/CoreImpl down to a class that Dtm/HART
declares is a fault, whatever the table of includes allows. A class is found
in the room (or sub-room) of the header that declares it (a class defined
in a source only, such as a test double of an anonymous namespace, is no
other room's); a name that two rooms declare is checked against both.
Modules/ (the composition of the libraries) may cast anywhere. (The device
model's sub-rooms ask a parameter for its kind with the typed queries of
IParameter and IPrimitiveParameter, Dtm/DeviceModel/ParameterFacets.h.)

A forward declaration ("class C...;" or "struct C...;") in a room's header of
a class that only rooms it may not include declare is a fault as well: a
contract that hands out a class of a room above by its name is an include up
the rooms that the compiler does not see. Inside Dtm/ and DeviceModel/ the
sub-rooms' table holds here as it does for the includes: a header of
Dtm/DeviceModel that names a class of Dtm/Documents is a fault, one of
Dtm/Documents that names a class of Dtm/Frame is not. A class declared by no
header (a standard or system one) and a class the room (or sub-room) or one it
may include declares pass. The declarations of WAITING (below) pass too:
each still waits for a contract of its own; an entry whose header is there
but no longer holds that sideways declaration is a fault ("file: <class>
waits no longer: ..."), so the table only shrinks.

Every source (.h, .hpp, .cpp, .cc, .c, .inl) under the checked rooms is read.

    tools/check-layering.py [root]     (root: the checkout, by default the
                                        folder above this script)

Prints one line per fault, "file:line: <room> includes <room>: #include
...", "file:line: <room>/<a> includes <room>/<b>: #include ...",
"file: <room>/<a> is no sub-room of the table", "file:line: <room> casts
down to <class> of <room>: ...", "file:line: <room> declares <class> of
<room>: class ...;" or "file: <class> waits no longer: ..." (rooms written with their sub-room inside Dtm/ and
DeviceModel/), and exits 1 when there is one, 0 otherwise, 2 when
the root holds none of the rooms.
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
# The sub-rooms of Dtm/ and DeviceModel/, each with the sub-rooms of its room
# it may include (the table of the docstring).
_DTM_BASE = {"Frame", "DeviceModel", "Documents", "Functions", "Core", "Channels", "UIManager"}
INNER = {
    "Dtm": {
        "Frame": set(),
        "DeviceModel": set(),
        "Documents": {"Frame"},
        "Functions": {"Frame", "Documents"},
        "Core": {"Frame", "DeviceModel", "Documents"},
        "Channels": {"Frame", "Documents", "Functions"},
        "UIManager": {"Frame", "Documents", "Functions"},
        "Print": {"Frame", "DeviceModel", "Documents", "Functions"},
        "HART": {"Frame", "Documents", "Functions", "Channels"},
        "FrameRelation": _DTM_BASE,
        "Adapter": _DTM_BASE | {"FrameRelation"},
        "CoreImpl": _DTM_BASE | {"FrameRelation", "Adapter", "HART"},
    },
    "DeviceModel": {
        "Parameters": set(),
        "Hart": {"Parameters"},
        "UI": {"Parameters", "Hart"},
        "Services": {"Parameters", "Hart"},
        "Methods": {"Parameters", "Hart", "UI"},
        "Model": {"Parameters", "Hart", "UI", "Services", "Methods"},
    },
}
# Sideways declarations that still wait for a contract of their own, by
# header: the device model's print reads the DTM's documents through
# IDtmDocuments, which the adapter's parts use as well for the concrete
# device type and function list (the adapter hands out the device type as
# CDeviceType&); the print's narrower view needs the adapter's documents part
# to answer it.
WAITING = {
    "Dtm/DeviceModel/IDtmDocuments.h": {"CDeviceType", "CFunctionManager"},
}
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')
CAST = re.compile(r'\b(?:dynamic|static|reinterpret)_cast\s*<\s*(?:const\s+)?(C[A-Z][A-Za-z0-9_]*)\s*[*&]')
FORWARD = re.compile(r'^\s*(?:class|struct)\s+(C[A-Z][A-Za-z0-9_]*)\s*;')
DECLARED = re.compile(r'^\s*(?:class|struct)\s+(?:KR70_\w+(?:\([^)]*\))?\s+)?(C[A-Z][A-Za-z0-9_]*)\b[^;]*$', re.M)


def sources(root, rooms):
    for room in sorted(rooms):
        for folder, subfolders, files in os.walk(os.path.join(root, room)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCES):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8", errors="replace") as source:
                        yield room, os.path.relpath(path, root), source.read().splitlines()


def target_of(root, shown, quote, name):
    """The path below the root an include reaches, or None for one not checked."""
    known = set(BELOW) | {"tools", "tests"}
    if name.split("/")[0] in known and "/" in name:
        return name
    if quote != '"' or "/" not in name:
        return None
    reached = os.path.normpath(os.path.join(os.path.dirname(shown), name))
    if reached.startswith(".."):
        return None
    return reached.replace(os.sep, "/")


def sub_room(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 else None


def cast_room(room, path):
    """The room a cast in (or a class declared in) the file belongs to: its
    sub-room inside Dtm/ and DeviceModel/, its room elsewhere."""
    own = sub_room(path)
    return f"{room}/{own}" if room in INNER and own is not None else room


def may_name(room, own, owner):
    """Whether a header of `room` (in its sub-room `own`, None for a file at
    the room's top) may name a class that `owner` (a room, or a room and its
    sub-room) declares: the same rule as an include of the owner's header."""
    owner_room, _, owner_sub = owner.partition("/")
    if owner_room != room:
        return owner_room in BELOW[room]
    if room not in INNER or own not in INNER[room] or not owner_sub:
        return True
    return owner_sub == own or owner_sub in INNER[room][own]


def check(root):
    rooms = [room for room in BELOW if os.path.isdir(os.path.join(root, room))]
    if not rooms:
        print(f"check-layering: no room under {root}", file=sys.stderr)
        return 2
    known = set(BELOW) | {"tools", "tests"}
    texts = list(sources(root, rooms))
    declared = {}
    for room, shown, lines in texts:
        if shown.endswith((".h", ".hpp", ".inl")):
            for found in DECLARED.finditer("\n".join(lines)):
                declared.setdefault(found.group(1), set()).add(cast_room(room, shown.replace(os.sep, "/")))
    faults = []
    for room, shown, lines in texts:
        own = sub_room(shown)
        waiting = set(WAITING.get(shown.replace(os.sep, "/"), ()))
        if room in INNER and own is not None and own not in INNER[room]:
            faults.append(f"{shown}: {room}/{own} is no sub-room of the table")
        for number, line in enumerate(lines, 1):
            found = INCLUDE.match(line)
            if found:
                target = target_of(root, shown, found.group(1), found.group(2))
                if target is None:
                    continue
                to_room = target.split("/")[0]
                if to_room not in known:
                    continue
                if to_room != room and to_room not in BELOW[room]:
                    faults.append(f"{shown}:{number}: {room} includes {to_room}: {line.strip()}")
                elif to_room == room and room in INNER:
                    to_sub = sub_room(target)
                    if (own in INNER[room] and to_sub is not None and to_sub != own
                            and to_sub not in INNER[room][own]):
                        faults.append(f"{shown}:{number}: {room}/{own} includes {room}/{to_sub}: {line.strip()}")
                continue
            forward = FORWARD.match(line) if shown.endswith((".h", ".hpp", ".inl")) else None
            if forward:
                owners = declared.get(forward.group(1), set())
                if owners and room != "Modules" and not any(may_name(room, own, owner) for owner in owners):
                    if forward.group(1) in waiting:
                        waiting.discard(forward.group(1))
                        continue
                    faults.append(f"{shown}:{number}: {cast_room(room, shown.replace(os.sep, '/'))} declares "
                                  f"{forward.group(1)} of {' and '.join(sorted(owners))}: {line.strip()}")
                continue
            for cast in CAST.finditer(line):
                owners = declared.get(cast.group(1), set())
                caster = cast_room(room, shown.replace(os.sep, "/"))
                if not owners or caster in owners or room == "Modules":
                    continue
                faults.append(f"{shown}:{number}: {caster} casts down to {cast.group(1)} of "
                              f"{' and '.join(sorted(owners))}: {line.strip()}")
        for name in sorted(waiting):
            faults.append(f"{shown}: {name} waits no longer: remove it from WAITING in tools/check-layering.py")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layering: {len(faults)} fault(s): includes up the rooms or the sub-rooms, casts "
              "down to another room's class, or declarations of a class of a room above", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    default = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else default))
