#!/usr/bin/env python3
"""Checks every lock of the product sources with Clang's thread-safety analysis.

Reads the compile commands of a build (compile_commands.json, which every
configuration writes: CMAKE_EXPORT_COMPILE_COMMANDS) and compiles each source
outside tests/ and tools/ once more with Clang, syntax only, with the lock
annotations of Platform/ThreadSafety.h checked as errors
(-Werror=thread-safety) and every other warning off: a guarded member used
without its lock, a lock taken twice or left held, a function that needs a
lock called without it fails the check. The build's own compiler and
warnings (g++ in the usual builds, where the annotations are empty) do not
matter: only its defines, include folders and language level are kept.
Headers are checked through the sources that include them. The standard
headers the product sources include are compiled once into a precompiled
header (in a temporary folder of the run) that every source's check reuses:
most of a source's parse is the standard library.

Sources compiled with the same arguments are checked in batches of --batch
(8 unless told; 1 checks each source alone): one Clang run parses a batch's
sources one after the other in one translation unit, each between a push and
a pop of the diagnostic state (a pragma of one source does not reach the
next), so that the headers they share are parsed once. A batch that fails,
whatever the reason (a lock fault, or two sources that define the same name
at file scope), is checked again in two halves, and so on down to single
sources: a source fails the check only by its own run, and the report names
it.

    tools/check-locks.py <build folder> [--jobs N] [--clang PATH] [--only REGEX] [--shard K/N] [--batch N]

--shard K/N checks every N-th source of the sorted list from the K-th on
(K from 1 to N): N runs with K from 1 to N check each source exactly once,
so that the suite can run the check as N tests of a bounded time each.

Prints Clang's report of each faulty source and a last line with the count of
sources and the time taken; exits 1 when a source fails, 0 otherwise, 2 when
the compile commands are missing, 77 (a skipped test to CTest) with a message
saying so when no Clang can be found.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOMS = ("Platform", "Common", "Contracts", "Framework", "Dtm", "DeviceModel", "DtmSpecific", "UI", "Modules")
SKIPPED = 77
CHECK = ["-fsyntax-only", "-Wno-everything", "-Wthread-safety", "-Werror=thread-safety"]


def product_sources(build, root):
    """(source, compile arguments, folder) of every product source the build compiles."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        entries = json.load(commands)
    seen = set()
    for entry in entries:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        shown = os.path.relpath(source, root)
        if shown.split(os.sep)[0] not in ROOMS or shown in seen:
            continue
        seen.add(shown)
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        yield shown, arguments, entry["directory"]


def clang_arguments(clang, arguments):
    """The build's defines, include folders, forced includes and language level, for Clang."""
    kept = [clang]
    words = iter(arguments[1:])
    for word in words:
        if word in ("-o", "-MF", "-MT", "-MQ"):
            next(words, None)
        elif word in ("-c", "-MD", "-MMD") or word.startswith(("-W", "-fsanitize", "-fno-sanitize", "-o")):
            continue
        elif word in ("-D", "-I", "-isystem", "-include", "-iquote", "-U"):
            kept += [word, next(words, "")]
        elif word.startswith(("-D", "-I", "-U", "-std=", "-isystem")):
            kept.append(word)
        elif not word.startswith("-"):
            kept.append(word)
    return kept + CHECK


STANDARD = re.compile(r'^\s*#\s*include\s*<([a-z_]+)>', re.M)


def standard_header(folder, root, sources, clang, std):
    """Compiles the standard headers the sources include (C++ headers named
    without .h) into one precompiled header; None when that fails (the check
    then parses them in every source)."""
    names = set()
    for shown, _, _ in sources:
        with open(os.path.join(root, shown), encoding="utf-8", errors="replace") as source:
            names.update(STANDARD.findall(source.read()))
    header = os.path.join(folder, "standard.h")
    with open(header, "w", encoding="utf-8") as out:
        out.write("".join(f"#include <{name}>\n" for name in sorted(names)))
    pch = header + ".pch"
    done = subprocess.run([clang, std, "-x", "c++-header", header, "-o", pch], capture_output=True, text=True,
                          check=False)
    return pch if done.returncode == 0 else None


def check_one(clang, pch, shown, arguments, folder):
    command = clang_arguments(clang, arguments) + (["-include-pch", pch] if pch else [])
    done = subprocess.run(command, cwd=folder, capture_output=True, text=True, check=False)
    return shown, done.returncode, done.stdout + done.stderr


def source_word(arguments, folder, root, shown):
    """The index of the source's own path among Clang's arguments."""
    source = os.path.realpath(os.path.join(root, shown))
    for index, word in enumerate(arguments):
        if not word.startswith("-") and os.path.realpath(os.path.join(folder, word)) == source:
            return index
    return None


def batches(clang, root, sources, size):
    """The sources in lists of at most `size`, each list's sources compiled with the same arguments in the same
    folder (their own path aside), in the order given."""
    groups = {}
    for shown, arguments, folder in sources:
        kept = clang_arguments(clang, arguments)
        index = source_word(kept, folder, root, shown)
        key = (folder, tuple(kept[:index] + kept[index + 1:])) if index is not None else (shown,)
        groups.setdefault(key, []).append((shown, arguments, folder))
    for group in groups.values():
        for start in range(0, len(group), max(1, size)):
            yield group[start:start + max(1, size)]


def check_batch(clang, pch, root, work, batch):
    """[(shown, exit code, output)] of each source of the batch: one run over them all; when it fails, each half
    of the batch again, down to the sources alone."""
    if len(batch) == 1:
        return [check_one(clang, pch, *batch[0])]
    shown, arguments, folder = batch[0]
    command = clang_arguments(clang, arguments)
    index = source_word(command, folder, root, shown)
    if index is None:
        return [check_one(clang, pch, *source) for source in batch]
    unit = os.path.join(work, f"batch-{threading.get_ident()}-{time.monotonic_ns()}.cpp")
    with open(unit, "w", encoding="utf-8") as out:
        for source in batch:
            out.write("#pragma clang diagnostic push\n")
            out.write(f"#include \"{os.path.realpath(os.path.join(root, source[0]))}\"\n")
            out.write("#pragma clang diagnostic pop\n")
    command[index] = unit
    done = subprocess.run(command + (["-include-pch", pch] if pch else []), cwd=folder, capture_output=True,
                          text=True, check=False)
    os.remove(unit)
    if done.returncode == 0:
        return [(source[0], 0, "") for source in batch]
    half = len(batch) // 2
    return check_batch(clang, pch, root, work, batch[:half]) + check_batch(clang, pch, root, work, batch[half:])


def main():
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--clang", default=os.environ.get("KR70_CLANGXX") or shutil.which("clang++"))
    parser.add_argument("--root", default=default_root)
    parser.add_argument("--only", default="", help="check only the sources whose path matches this expression")
    parser.add_argument("--shard", default="1/1", help="K/N: check the K-th of N equal shares of the sources")
    parser.add_argument("--batch", type=int, default=8,
                        help="sources of the same arguments checked in one run (1: each alone)")
    options = parser.parse_args()
    options.clang = shutil.which(options.clang) if options.clang else None
    if not options.clang:
        print("check-locks: SKIPPED, the locks are not checked: no clang++ found (tools/install-deps.sh "
              "installs it; --clang or KR70_CLANGXX names another)", file=sys.stderr)
        return SKIPPED
    if not os.path.exists(os.path.join(options.build, "compile_commands.json")):
        print(f"check-locks: no compile_commands.json in {options.build}", file=sys.stderr)
        return 2
    root = os.path.realpath(options.root)
    only = re.compile(options.only)
    shard = re.fullmatch(r"([0-9]+)/([0-9]+)", options.shard)
    if not shard or not 1 <= int(shard.group(1)) <= int(shard.group(2)):
        print(f"check-locks: --shard takes K/N with K from 1 to N, not {options.shard!r}", file=sys.stderr)
        return 2
    index, count = int(shard.group(1)) - 1, int(shard.group(2))
    sources = sorted(s for s in product_sources(options.build, root) if only.search(s[0]))[index::count]
    if not sources:
        print(f"check-locks: the build compiles no source under {root}", file=sys.stderr)
        return 2
    started = time.monotonic()
    std = next((w for w in clang_arguments(options.clang, sources[0][1]) if w.startswith("-std=")), "-std=c++20")
    faults = 0
    # A folder of this run's own: two checks of one build may run at once.
    with tempfile.TemporaryDirectory(prefix="check-locks-") as folder, \
            concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        pch = standard_header(folder, root, sources, options.clang, std)
        runs = batches(options.clang, root, sources, options.batch)
        for checked in pool.map(lambda b: check_batch(options.clang, pch, root, folder, b), runs):
            for shown, code, output in checked:
                if code != 0:
                    faults += 1
                    print(f"{shown}: the lock check fails\n{output}", end="" if output.endswith("\n") else "\n")
    took = time.monotonic() - started
    print(f"check-locks: {len(sources)} sources, {faults} failed, {took:.1f} s with {options.jobs} jobs")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
