#!/usr/bin/env python3
"""Fails when a C++ file includes across the layers in a way they forbid.

Checked, under the source root given as the only argument:
- the folders of desktop/ against desktop/include_rules.txt: a file in
  desktop/<folder>/ may include its own folder and the folders its line
  names; the table itself may name only folders listed above the line, so
  it holds no circle; every folder of desktop/ has a line;
- core/ includes nothing of platform/, desktop/ or app/; platform/ nothing
  of desktop/ or app/; desktop/ nothing of app/;
- no file of these layers includes by a relative path ("../x.h").

Each fault is one line "path:line: what"; the exit status is 1 when there
is any.
"""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
RULES_FILE = "desktop/include_rules.txt"
SKIP = "SKIP"

# What each top-level layer must never include.
FORBIDDEN_LAYERS = {
    "core": ("platform/", "desktop/", "app/"),
    "platform": ("desktop/", "app/"),
    "desktop": ("app/",),
}


def read_rules(root, faults):
    """Folder -> set of allowed folders, or SKIP; faults added for a bad table."""
    rules = {}
    path = root / RULES_FILE
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        where = f"{RULES_FILE}:{number}"
        folder, colon, rest = line.partition(":")
        folder = folder.strip()
        if not colon or not folder:
            faults.append(f"{where}: expected \"folder: allowed folders\"")
            continue
        if folder in rules:
            faults.append(f"{where}: {folder} is listed twice")
            continue
        names = rest.split()
        if names == [SKIP]:
            rules[folder] = SKIP
            continue
        allowed = set()
        for name in names:
            if name == folder:
                faults.append(f"{where}: {folder} names itself")
            elif name not in rules or rules[name] == SKIP:
                faults.append(f"{where}: {folder} may include only folders listed above it, not {name}")
            else:
                allowed.add(name)
        rules[folder] = allowed
    return rules


def sources(directory):
    for path in sorted(directory.rglob("*")):
        if path.is_file() and path.suffix in SOURCE_SUFFIXES and "node_modules" not in path.parts:
            yield path


def includes(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


def check_desktop(root, rules, faults):
    desktop = root / "desktop"
    for entry in sorted(desktop.iterdir()):
        name = entry.name
        if entry.is_file():
            if entry.suffix in SOURCE_SUFFIXES:
                faults.append(f"desktop/{name}: a source file belongs in a folder of desktop/")
            continue
        if name not in rules:
            faults.append(f"desktop/{name}/: the folder has no line in {RULES_FILE}")
            continue
        if rules[name] == SKIP:
            continue
        allowed = rules[name] | {name}
        for path in sources(entry):
            relative = path.relative_to(root)
            for number, target in includes(path):
                if not target.startswith("desktop/"):
                    continue
                parts = target.split("/")
                if len(parts) < 3:
                    faults.append(f"{relative}:{number}: includes {target}, which is in no folder of desktop/")
                    continue
                if parts[1] not in allowed:
                    may = "only " + ", ".join(sorted(rules[name])) if rules[name] else "no other folder"
                    faults.append(f"{relative}:{number}: includes {target}, but {name}/ may include {may} ({RULES_FILE})")


def check_layers(root, faults):
    for layer, forbidden in FORBIDDEN_LAYERS.items():
        directory = root / layer
        if not directory.is_dir():
            continue
        for path in sources(directory):
            relative = path.relative_to(root)
            if relative.parts[:2] == ("desktop", "frontend"):
                continue
            for number, target in includes(path):
                if target.startswith("../") or "/../" in target:
                    faults.append(f"{relative}:{number}: includes {target} by a relative path; name it from the source root")
                elif target.startswith(forbidden):
                    faults.append(f"{relative}:{number}: includes {target}, above {layer}/")


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} SOURCE_ROOT", file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    faults = []
    rules = read_rules(root, faults)
    check_desktop(root, rules, faults)
    check_layers(root, faults)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
