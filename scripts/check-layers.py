#!/usr/bin/env python3
"""Checks that the source tree's folders depend on each other one way only,
and only as docs/architecture.md lets them.

Usage: check-layers.py [SOURCE_DIR]   (default: the repository's source/;
the table is read from SOURCE_DIR/../docs/architecture.md)

The folders are source/application, source/clock and each folder of
source/platform. A file's quoted includes ("platform/x11/XProperty.h") say
which folders its folder uses; the check fails when the folders' uses make a
cycle (two folders that include each other, or a longer ring), when a folder
includes one that the "May include" column of the architecture's table does
not name for it (or is not in the table at all), and when anything that
source/clock includes, directly or through our own headers, brings in an X11,
GLib, GIO or dbusmenu header (the face stays portable).

In the table, each backticked name in a row's "May include" cell is a folder
(`x11/`, short for platform/x11; `clock/`; `platform/` for every platform
folder) or one header of a folder (`displays/WindowLimits.h`); "nothing of
ours" names none. Prints each folder with what it uses; exit status 1 with
each fault on failure, 2 on a bad argument or a table that cannot be read.
"""

import os
import re
import sys

TABLE_HEADER = re.compile(r"^\|\s*Folder\s*\|.*\|\s*May include\s*\|\s*$")
BACKTICKED = re.compile(r"`([^`]+)`")
TOP_FOLDERS = ("application", "clock")

QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SYSTEM = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.MULTILINE)
NATIVE = ("X11/", "glib", "gio/", "libdbusmenu-glib/", "dbus/", "atspi/")
SOURCE_SUFFIXES = (".h", ".cpp")


def folder_of(path):
    """The layer a path below source/ belongs to: 'clock', 'platform/x11'..."""
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def read_sources(root):
    sources = {}
    for directory, _, names in os.walk(root):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                full = os.path.join(directory, name)
                with open(full, encoding="utf-8", errors="replace") as f:
                    sources[os.path.relpath(full, root).replace(os.sep, "/")] = f.read()
    return sources


def folder_uses(sources):
    uses = {}
    for path, text in sources.items():
        here = folder_of(path)
        uses.setdefault(here, set())
        for included in QUOTED.findall(text):
            if included in sources:
                there = folder_of(included)
                if there != here:
                    uses[here].add((there, path, included))
    return uses


def read_permits(table_path):
    """{folder: set of permitted names}, each a folder ('platform/x11') or a
    header ('platform/displays/WindowLimits.h'), '*platform' for every platform
    folder; None with a reason where the table cannot be found."""
    try:
        with open(table_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        return None, f"cannot read {table_path}: {error.strerror}"
    start = next((i for i, line in enumerate(lines) if TABLE_HEADER.match(line)), None)
    if start is None:
        return None, f"{table_path} has no table with a 'May include' column"
    permits = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        names = BACKTICKED.findall(cells[0])
        if not names:
            continue
        folder = names[0].rstrip("/")
        allowed = set()
        for name in BACKTICKED.findall(cells[-1]):
            if name == "platform/":
                allowed.add("*platform")
            elif name.rstrip("/") in TOP_FOLDERS or name.startswith("platform/"):
                allowed.add(name.rstrip("/"))
            else:
                allowed.add("platform/" + name.rstrip("/"))
        permits[folder] = allowed
    return permits, None


def forbidden_includes(uses, permits):
    """(folder, file, include) for every include the table does not permit,
    and the folders the table does not list."""
    faults = []
    unlisted = sorted(folder for folder in uses if folder not in permits)
    for folder in sorted(uses):
        if folder in unlisted:
            continue
        allowed = permits[folder]
        for there, path, included in sorted(uses[folder]):
            if there in allowed or included in allowed:
                continue
            if "*platform" in allowed and there.startswith("platform/"):
                continue
            faults.append((folder, path, included))
    return unlisted, faults


def find_cycle(uses):
    """A list of (folder, file, include) steps that comes back to its start, or None."""
    graph = {folder: sorted(edges) for folder, edges in uses.items()}
    state = {}
    stack = []

    def visit(folder):
        state[folder] = "open"
        for edge in graph.get(folder, []):
            there = edge[0]
            stack.append((folder,) + edge[1:])
            if state.get(there) == "open":
                start = next(i for i, step in enumerate(stack) if step[0] == there)
                return stack[start:]
            if there not in state:
                found = visit(there)
                if found:
                    return found
            stack.pop()
        state[folder] = "done"
        return None

    for folder in sorted(graph):
        if folder not in state:
            found = visit(folder)
            if found:
                return found
    return None


def native_chain(sources, path, seen=None):
    """The chain of includes from path to an X11/GLib header, or None."""
    seen = set() if seen is None else seen
    if path in seen:
        return None
    seen.add(path)
    text = sources[path]
    for header in SYSTEM.findall(text):
        if header.startswith(NATIVE):
            return [path, "<" + header + ">"]
    for included in QUOTED.findall(text):
        if included in sources:
            chain = native_chain(sources, included, seen)
            if chain:
                return [path] + chain
    return None


def main(argv):
    if len(argv) > 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "source")
    if not os.path.isdir(root):
        print(f"check-layers: no such folder: {root}", file=sys.stderr)
        return 2

    table = os.path.join(root, "..", "docs", "architecture.md")
    permits, problem = read_permits(table)
    if permits is None:
        print(f"check-layers: {problem}", file=sys.stderr)
        return 2

    sources = read_sources(root)
    uses = folder_uses(sources)
    for folder in sorted(uses):
        print(f"{folder}: uses {', '.join(sorted({edge[0] for edge in uses[folder]})) or 'nothing of ours'}")

    failed = False
    cycle = find_cycle(uses)
    if cycle:
        failed = True
        print("check-layers: the folders include each other:", file=sys.stderr)
        for folder, path, included in cycle:
            print(f"  {folder} -> {folder_of(included)}   ({path} includes \"{included}\")", file=sys.stderr)

    unlisted, faults = forbidden_includes(uses, permits)
    for folder in unlisted:
        failed = True
        print(f"check-layers: {folder} is not in docs/architecture.md's table: say what it may include", file=sys.stderr)
    for folder, path, included in faults:
        failed = True
        print(f"check-layers: {folder} may not include {folder_of(included)}   ({path} includes \"{included}\")", file=sys.stderr)

    for path in sorted(p for p in sources if folder_of(p) == "clock"):
        chain = native_chain(sources, path)
        if chain:
            failed = True
            print("check-layers: the clock face reaches a native header: " + " -> ".join(chain), file=sys.stderr)

    if failed:
        return 1
    print("check-layers: one way, no cycle, each folder includes only what the table lets it; clock/ reaches no X11 or GLib header")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
