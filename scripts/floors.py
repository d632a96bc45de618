#!/usr/bin/env python3
"""Lists, per room, the rooms its sources include and the libraries it links,
and checks both against the floors of docs/architecture.md.

A room is a folder with a CMakeLists.txt of its own (one library, sometimes a
few). The floors come from the ```floors block of the document: one line per
floor, bottom first, "N name: pattern ...", where a pattern is a room or a
folder followed by "/*" (every room below it). The ```upward block names the
includes or links allowed to run up a floor, one "from -> to" per line (the
document gives the reason beside it).

    scripts/floors.py            the include table, upward entries marked "^"
    scripts/floors.py --links    the library links of each room instead
    scripts/floors.py --check    prints nothing but what runs up; exit 1 if anything does

Tests, benchmarks and tools (tests/, bench/, tools/) are left out: a test may
set up the real game around the room it tests.
"""
import os
import re
import sys
from collections import Counter, defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(ROOT, "docs", "architecture.md")
SKIP = {"tests", "bench", "tools", "build", "fuzz"}


def fenced(text, tag):
    m = re.search(r"^```" + tag + r"\n(.*?)^```", text, re.S | re.M)
    if not m:
        sys.exit(f"floors: no ```{tag} block in {DOC}")
    return [l.split("#")[0].strip() for l in m.group(1).splitlines() if l.split("#")[0].strip()]


def find_rooms():
    rooms = []
    for dp, dns, fns in os.walk(ROOT):
        dns[:] = sorted(d for d in dns if not d.startswith(".") and d not in SKIP)
        if "CMakeLists.txt" in fns and dp != ROOT:
            rooms.append(os.path.relpath(dp, ROOT))
    return sorted(rooms)


def load_floors(rooms):
    text = open(DOC, encoding="utf-8").read()
    floor_of = {}
    names = []
    for line in fenced(text, "floors"):
        m = re.match(r"(\d+)\s+(\S+):\s*(.*)", line)
        if not m:
            sys.exit(f"floors: cannot read floor line {line!r}")
        level, name, patterns = int(m.group(1)), m.group(2), m.group(3).split()
        names.append((level, name))
        for p in patterns:
            hits = [r for r in rooms if (r.startswith(p[:-1]) if p.endswith("/*") else r == p)]
            if not hits:
                sys.exit(f"floors: pattern {p} of floor {name} names no room")
            for r in hits:
                # A room named on its own wins over a folder's "x/*".
                if r not in floor_of or not p.endswith("/*"):
                    floor_of[r] = level
    missing = [r for r in rooms if r not in floor_of]
    if missing:
        sys.exit("floors: rooms on no floor: " + ", ".join(missing))
    allowed = set()
    for line in fenced(text, "upward"):
        m = re.match(r"(\S+)\s*->\s*(\S+)", line)
        if m:
            allowed.add((m.group(1), m.group(2)))
    return floor_of, dict(names), allowed


def room_of_path(path, rooms_by_len):
    for r in rooms_by_len:
        if path == r or path.startswith(r + "/"):
            return r
    return None


def sources_of(room, rooms):
    base = os.path.join(ROOT, room)
    nested = {r for r in rooms if r.startswith(room + "/")}
    for dp, dns, fns in os.walk(base):
        rel = os.path.relpath(dp, ROOT)
        dns[:] = [d for d in dns if d not in SKIP and os.path.join(rel, d) not in nested]
        for f in sorted(fns):
            if f.endswith((".h", ".cpp")):
                yield os.path.join(dp, f)


def include_table(rooms):
    by_len = sorted(rooms, key=len, reverse=True)
    inc = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
    table = defaultdict(Counter)
    for room in rooms:
        for src in sources_of(room, rooms):
            for line in open(src, encoding="utf-8", errors="replace"):
                m = inc.match(line)
                if m:
                    target = room_of_path(os.path.dirname(m.group(1)), by_len)
                    if target and target != room:
                        table[room][target] += 1
    return table


def link_table(rooms):
    """Library -> room, then each room's libraries' links to other rooms' libraries."""
    lib_room = {}
    links = defaultdict(set)
    for room in rooms:
        text = open(os.path.join(ROOT, room, "CMakeLists.txt"), encoding="utf-8").read()
        text = re.sub(r"#.*", "", text)
        for m in re.finditer(r"add_library\(\s*(\w+)", text):
            lib_room[m.group(1)] = room
        for m in re.finditer(r"target_link_libraries\(\s*(\w+)([^)]*)\)", text):
            links[m.group(1)].update(re.findall(r"[\w:]+", m.group(2)))
    table = defaultdict(Counter)
    for lib, deps in links.items():
        room = lib_room.get(lib)
        if room is None:
            continue  # an executable (a test, a benchmark, a tool or the game)
        for d in deps:
            target = lib_room.get(d)
            if target and target != room:
                table[room][target] += 1
    return table


def main(argv):
    rooms = find_rooms()
    floor_of, names, allowed = load_floors(rooms)
    table = link_table(rooms) if "--links" in argv else include_table(rooms)
    if "--check" in argv:
        tables = {"includes": include_table(rooms), "links": link_table(rooms)}
    else:
        tables = {"": table}
    bad = 0
    for kind, t in tables.items():
        for room in sorted(rooms, key=lambda r: (floor_of[r], r)):
            cells = []
            for target, n in sorted(t[room].items()):
                up = floor_of[target] > floor_of[room] and (room, target) not in allowed
                bad += up
                if "--check" in argv:
                    if up:
                        print(f"{kind}: {room} ({names[floor_of[room]]}) -> {target} "
                              f"({names[floor_of[target]]}) runs up")
                else:
                    cells.append(f"{target} {n}" + (" ^" if up else ""))
            if "--check" not in argv:
                print(f"{floor_of[room]} {room}: " + ", ".join(cells))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
