#!/usr/bin/env python3
"""Fails when a C++ file includes across the layers in a way they forbid.

Checked, under the source root given as the last argument:
- the folders of desktop/ against desktop/include_rules.txt: a file in
  desktop/<folder>/ may include its own folder and the folders its line
  names; the table itself may name only folders listed above the line, so
  it holds no circle; every folder of desktop/ has a line, and every line
  a folder;
- the table names exactly the edges in use: a folder it allows that no
  file of the line's folder includes is a fault too;
- the folder table of docs/architecture.md (the one whose header starts
  "| folder |") has one row per line of the table, in its order, and each
  row's last cell names the same folders as the line;
- core/ includes nothing of platform/, desktop/ or app/; platform/ nothing
  of desktop/ or app/; desktop/ nothing of app/;
- no file of these layers includes by a relative path ("../x.h").

Each fault is one line "path:line: what"; the exit status is 1 when there
is any.

With --unincluded, lists instead the files of desktop/ and app/ that name
a type, function or constant of a header of desktop/ they do not include
(nor their own header, for a .cpp), nor declare ahead: what they reach
through another header. It reads names, not meaning, so it is a list to
look at, not a check.

With --used, prints instead the edges in use, one line per folder of the
table in its order ("folder: included folders", bottom first), in the
table's own format. With --write, rewrites the table's lines and the
docs' last column to the edges in use (comments, order and the rest of
the docs left as they are), and then checks: an edge in use that goes
upwards is reported, for the order to be mended by hand.
"""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
RULES_FILE = "desktop/include_rules.txt"
DOCS_FILE = "docs/architecture.md"
DOCS_TABLE_HEADER = "| folder |"
DOCS_NOTHING = "nothing"
SKIP = "SKIP"

# What each top-level layer must never include.
FORBIDDEN_LAYERS = {
    "core": ("platform/", "desktop/", "app/"),
    "platform": ("desktop/", "app/"),
    "desktop": ("app/",),
}


class Rules:
    """The table: each folder's allowed folders (or SKIP) and its line."""

    def __init__(self):
        self.allowed = {}
        self.line = {}

    def order(self):
        """The checked folders, bottom first."""
        return [folder for folder, allowed in self.allowed.items() if allowed != SKIP]


def read_rules(root, faults):
    rules = Rules()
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
        if folder in rules.allowed:
            faults.append(f"{where}: {folder} is listed twice")
            continue
        rules.line[folder] = number
        names = rest.split()
        if names == [SKIP]:
            rules.allowed[folder] = SKIP
            continue
        allowed = []
        for name in names:
            if name == folder:
                faults.append(f"{where}: {folder} names itself")
            elif name not in rules.allowed or rules.allowed[name] == SKIP:
                faults.append(f"{where}: {folder} may include only folders listed above it, not {name}")
            elif name not in allowed:
                allowed.append(name)
        rules.allowed[folder] = allowed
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
    """Checks each include of desktop/; answers folder -> folders it includes."""
    desktop = root / "desktop"
    used = {}
    for entry in sorted(desktop.iterdir()):
        name = entry.name
        if entry.is_file():
            if entry.suffix in SOURCE_SUFFIXES:
                faults.append(f"desktop/{name}: a source file belongs in a folder of desktop/")
            continue
        if name not in rules.allowed:
            faults.append(f"desktop/{name}/: the folder has no line in {RULES_FILE}")
            continue
        if rules.allowed[name] == SKIP:
            continue
        allowed = set(rules.allowed[name]) | {name}
        included = used.setdefault(name, set())
        for path in sources(entry):
            relative = path.relative_to(root)
            for number, target in includes(path):
                if not target.startswith("desktop/"):
                    continue
                parts = target.split("/")
                if len(parts) < 3:
                    faults.append(f"{relative}:{number}: includes {target}, which is in no folder of desktop/")
                    continue
                if parts[1] != name:
                    included.add(parts[1])
                if parts[1] not in allowed:
                    may = "only " + ", ".join(sorted(rules.allowed[name])) if rules.allowed[name] else "no other folder"
                    faults.append(f"{relative}:{number}: includes {target}, but {name}/ may include {may} ({RULES_FILE})")
    return used


def check_edges_used(root, rules, used, faults):
    for folder in rules.order():
        where = f"{RULES_FILE}:{rules.line[folder]}"
        if not (root / "desktop" / folder).is_dir():
            faults.append(f"{where}: {folder} has no folder in desktop/")
            continue
        for name in rules.allowed[folder]:
            if name not in used.get(folder, ()):
                faults.append(f"{where}: {folder} may include {name}, but no file of desktop/{folder}/ does; drop it")


def in_order(rules, names):
    rank = {folder: index for index, folder in enumerate(rules.allowed)}
    return sorted(names, key=lambda name: (rank.get(name, len(rank)), name))


def docs_cell(names):
    return ", ".join(f"`{name}`" for name in names) if names else DOCS_NOTHING


def docs_rows(lines):
    """(index of the line, folder, last cell) for each row of the folder table."""
    rows = []
    start = next((index for index, line in enumerate(lines) if line.startswith(DOCS_TABLE_HEADER)), None)
    if start is None:
        return None
    for index in range(start + 2, len(lines)):
        line = lines[index].strip()
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        rows.append((index, cells[0].strip("`").rstrip("/"), cells[-1]))
    return rows


def docs_names(cell):
    if cell == DOCS_NOTHING:
        return []
    return [name.strip().strip("`").rstrip("/") for name in cell.split(",")]


def check_docs(root, rules, faults):
    path = root / DOCS_FILE
    if not path.is_file():
        faults.append(f"{DOCS_FILE}: missing; it holds the folder table of desktop/")
        return
    rows = docs_rows(path.read_text(encoding="utf-8").splitlines())
    if rows is None:
        faults.append(f"{DOCS_FILE}: no folder table (a header starting \"{DOCS_TABLE_HEADER}\")")
        return
    order = rules.order()
    listed = [folder for _, folder, _ in rows]
    for index, folder, cell in rows:
        where = f"{DOCS_FILE}:{index + 1}"
        if folder not in order:
            faults.append(f"{where}: the folder table has a row for {folder}, which has no line in {RULES_FILE}")
            continue
        said = docs_names(cell)
        allowed = rules.allowed[folder]
        if sorted(said) != sorted(allowed) or len(said) != len(set(said)):
            faults.append(f"{where}: the row of {folder} names {docs_cell(said)}, but {RULES_FILE}:{rules.line[folder]} names {docs_cell(allowed)}")
    for folder in order:
        if folder not in listed:
            faults.append(f"{DOCS_FILE}: the folder table has no row for {folder} ({RULES_FILE}:{rules.line[folder]})")
    common = [folder for folder in listed if folder in order]
    if common != [folder for folder in order if folder in listed]:
        faults.append(f"{DOCS_FILE}: the folder table lists {', '.join(common)}; list them in the order of {RULES_FILE}")


# What a header declares at namespace scope (the code style writes it at
# the start of a line), and what a file declares itself.
DECLARED = [
    re.compile(r"^(?:template<[^\n]*>\n)?(?:class|struct|enum class|enum|union) (\w+)(?![ \t]*;)", re.M),
    re.compile(r"^(?:template<[^\n]*>\n)?using (\w+) =", re.M),
    re.compile(r"^(?:inline )?(?:constexpr|const) [^=;(\n]*?\b(\w+)[ \t]*(?:=|\{|\[)", re.M),
    re.compile(r"^(?!return |using |namespace |typedef |friend )[A-Za-z_][\w:<>, \t*&]*?[\w>&*][ \t]+[*&]?(\w+)[ \t]*\(", re.M),
]
FORWARD = re.compile(r"^[ \t]*(?:class|struct|enum class) (\w+);", re.M)
NAMED = re.compile(r"(?<![\w.>:])(?:desktop::)?([A-Za-z_]\w*)")


def code_of(text):
    """The text without comments, string and character literals and preprocessor lines."""
    text = re.sub(r'R"(\w*)\((.*?)\)\1"', '""', text, flags=re.S)
    text = re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])+'", "''", text)
    return re.sub(r"^[ \t]*#.*$", "", text, flags=re.M)


def distinct(name):
    """A name worth looking up: a type or constant, or a function with an underscore."""
    return len(name) > 2 and (name[0].isupper() or "_" in name or re.fullmatch(r"k[A-Z]\w*", name) is not None)


def declares_itself(code, name):
    if any(name in pattern.findall(code) for pattern in DECLARED):
        return True
    parameter = rf"[\w>&*][ \t]+[&*]?{name}[ \t]*[,)]"
    if re.search(parameter, code):
        return True
    member = rf"^[ \t]+(?!return |else |case |throw )(?:[\w:<>,&*]+[ \t]+)+[&*]?{name}[ \t]*[(;{{=]"
    field = rf"^[ \t]+[^=\n]*[>\w&*][ \t]+{name}[ \t]*(?:;|{{|= )"
    enumerator = rf"^[ \t]+{name}(?: = [^,;\n]*)?,?[ \t]*$"
    return any(re.search(pattern, code, re.M) for pattern in (member, field, enumerator))


def unincluded(root):
    """(file, header, names) for each header of desktop/ a file names but does not include."""
    declared_in = {}
    for path in sources(root / "desktop"):
        if path.suffix != ".h" or "frontend" in path.relative_to(root).parts:
            continue
        code = code_of(path.read_text(encoding="utf-8", errors="replace"))
        header = path.relative_to(root).as_posix()
        for pattern in DECLARED:
            for name in pattern.findall(code):
                if distinct(name):
                    declared_in.setdefault(name, set()).add(header)
    unique = {name: next(iter(headers)) for name, headers in declared_in.items() if len(headers) == 1}
    found = []
    for layer in ("desktop", "app"):
        if not (root / layer).is_dir():
            continue
        for path in sources(root / layer):
            relative = path.relative_to(root)
            if relative.parts[:2] == ("desktop", "frontend"):
                continue
            reached = {target for _, target in includes(path)} | {relative.as_posix()}
            code = code_of(path.read_text(encoding="utf-8", errors="replace"))
            # A .cpp shares what its own header includes and declares.
            own_code = code
            own = path.with_suffix(".h")
            if path.suffix == ".cpp" and own.is_file():
                reached |= {target for _, target in includes(own)} | {own.relative_to(root).as_posix()}
                own_code += code_of(own.read_text(encoding="utf-8", errors="replace"))
            ahead = set(FORWARD.findall(own_code))
            missing = {}
            for name in sorted(set(NAMED.findall(code))):
                header = unique.get(name)
                if header and header not in reached and name not in ahead and not declares_itself(own_code, name):
                    missing.setdefault(header, []).append(name)
            found += [(relative.as_posix(), header, names) for header, names in sorted(missing.items())]
    return found


def write_used(root, rules, used):
    path = root / RULES_FILE
    lines = path.read_text(encoding="utf-8").splitlines()
    for folder in rules.order():
        lines[rules.line[folder] - 1] = f"{folder}: {' '.join(in_order(rules, used.get(folder, ())))}".rstrip()
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")

    docs = root / DOCS_FILE
    if not docs.is_file():
        return
    lines = docs.read_text(encoding="utf-8").splitlines()
    for index, folder, cell in docs_rows(lines) or []:
        if folder in used:
            head = lines[index].rstrip().rstrip("|").rstrip()
            head = head[: len(head) - len(cell)].rstrip()
            lines[index] = f"{head} {docs_cell(in_order(rules, used[folder]))} |"
    docs.write_text("\n".join(lines) + "\n", encoding="utf-8")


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
    modes = {"--used", "--write", "--unincluded"}
    mode = argv[1] if len(argv) == 3 and argv[1] in modes else None
    if len(argv) != (3 if mode else 2):
        print(f"usage: {argv[0]} [--used | --write | --unincluded] SOURCE_ROOT", file=sys.stderr)
        return 2
    root = pathlib.Path(argv[-1]).resolve()
    if mode == "--unincluded":
        for path, header, names in unincluded(root):
            print(f"{path}: names {', '.join(names)} of {header}, which it does not include")
        return 0
    faults = []
    rules = read_rules(root, faults)
    used = check_desktop(root, rules, faults)
    if mode == "--used":
        for folder in rules.order() + sorted(set(used) - set(rules.allowed)):
            print(f"{folder}: {' '.join(in_order(rules, used.get(folder, ())))}".rstrip())
        return 0
    if mode == "--write":
        write_used(root, rules, used)
        faults = []
        rules = read_rules(root, faults)
        used = check_desktop(root, rules, faults)
    check_edges_used(root, rules, used, faults)
    check_docs(root, rules, faults)
    check_layers(root, faults)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
