#!/usr/bin/env python3
"""Prints how many ways the C++ of desktop/ and app/ reach the Host.

Counted, under the source root given as the last argument (comments,
string and character literals left out; state/ and status/ of desktop/
are the Host's door, so the first two counts leave them out):
- Host lock sites: a call that takes the Host's own lock, `lock()`,
  `try_lock()` or `with_locked(` on a `core::Guarded<Host>` (the name of
  each is read from its declaration, so other guarded members do not
  count; a parameter's name only in its own file), and `HostScope::lock(`;
- `change_host(` and `change_host_and_reply(` calls;
- `emit_status(` and `emit_status_and_reply(` calls (a declaration or
  definition is not a call);
- AppState's public data members, and those with a lock of their own
  (a `Guarded<...>`);
- Host's public fields;
- function signatures that take a mutable `Host&` (a declaration in a
  header and its definition are two; a lambda is not a function
  signature), and the files they are in;
- the folders of desktop/ that desktop/state/app_state.h includes, its
  own aside.

Each count is one line "name: value", with "(target <= N)" where it has
one; the places of the first three follow, one per line, indented. With
--check the exit status is 1 when a count misses its target; without it
the script only prints.
"""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
LAYERS = ("desktop", "app")
DOOR = ("desktop/state/", "desktop/status/")
APP_STATE_HEADER = "desktop/state/app_state.h"

LOCK_SITE_TARGET = 12
EMIT_TARGET = 20

GUARDED_HOST = re.compile(r"\bGuarded\s*<\s*Host\s*>\s*(?:const\s*)?[&*]?\s*(\w+)\s*([;,)={])")
LOCK_CALL = re.compile(r"(\w+)\s*(?:\.|->)\s*(lock|try_lock|with_locked)\s*\(")
SCOPE_LOCK = re.compile(r"\bHostScope\s*::\s*lock\s*\(")
CHANGE_CALL = re.compile(r"\b(change_host|change_host_and_reply)\s*\(")
EMIT_CALL = re.compile(r"\b(emit_status|emit_status_and_reply)\s*\(")
MUTABLE_HOST_REF = re.compile(r"(?<![\w:])(?:desktop::)?Host\s*&(?!&)")
INCLUDE = re.compile(r'^\s*#\s*include\s*"desktop/(\w+)/', re.M)
# What stands before a call's name when the line declares the function:
# its return type (a word or the end of a template) and nothing else.
DECLARATION_BEFORE = re.compile(r"(?:\b(?:void|auto|bool|int)|[\w>&*])\s*$")
NOT_A_FUNCTION = {"if", "while", "for", "switch", "return", "sizeof", "decltype", "alignof", "noexcept",
                  "void", "static_assert", "requires", "catch"}


def code_of(text):
    """The text with comments, string and character literals blanked and
    preprocessor lines kept; every newline stays where it was."""
    out = []
    index = 0
    size = len(text)
    while index < size:
        char = text[index]
        if text.startswith("//", index):
            end = text.find("\n", index)
            end = size if end < 0 else end
            index = end
            continue
        if text.startswith("/*", index):
            end = text.find("*/", index + 2)
            end = size if end < 0 else end + 2
            out.append("".join("\n" if c == "\n" else " " for c in text[index:end]))
            index = end
            continue
        raw = re.match(r'R"([^()\\\s]{0,16})\(', text[index:index + 20])
        if raw and (index == 0 or not (text[index - 1].isalnum() or text[index - 1] == "_")):
            closing = ")" + raw.group(1) + '"'
            end = text.find(closing, index + raw.end())
            end = size if end < 0 else end + len(closing)
            out.append('""' + "\n" * text.count("\n", index, end))
            index = end
            continue
        if char == '"' or (char == "'" and not (index > 0 and text[index - 1].isalnum())):
            end = index + 1
            while end < size and text[end] != char and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            out.append(char + char)
            index = end + 1
            continue
        out.append(char)
        index += 1
    return "".join(out)


def sources(root):
    for layer in LAYERS:
        base = root / layer
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.is_file() and path.suffix in SOURCE_SUFFIXES:
                yield path.relative_to(root).as_posix(), code_of(path.read_text(encoding="utf-8", errors="replace"))


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def in_door(relative):
    return relative.startswith(DOOR)


def guarded_host_names(files):
    """The names a `Guarded<Host>` goes by: a member or variable (declared
    with `;`, `=` or `{`) in every file, a parameter only in its own."""
    shared = set()
    own = {}
    for relative, code in files:
        for name, end in GUARDED_HOST.findall(code):
            own.setdefault(relative, set()).add(name)
            if end in ";={":
                shared.add(name)
    return shared, own


def lock_sites(files, names):
    shared, own = names
    sites = []
    for relative, code in files:
        if in_door(relative):
            continue
        for match in LOCK_CALL.finditer(code):
            if match.group(1) in shared or match.group(1) in own.get(relative, ()):
                sites.append((relative, line_of(code, match.start()), f"{match.group(1)}.{match.group(2)}"))
        for match in SCOPE_LOCK.finditer(code):
            sites.append((relative, line_of(code, match.start()), "HostScope::lock"))
    return sorted(sites)


def is_declaration(code, match):
    start = code.rfind("\n", 0, match.start()) + 1
    before = code[start:match.start()]
    return before.strip() != "" and DECLARATION_BEFORE.search(before) is not None and not re.search(
        r"(?:return|=|\(|,|&&|\|\||!|\?|:)\s*$", before)


def calls(files, pattern):
    found = []
    for relative, code in files:
        if in_door(relative):
            continue
        for match in pattern.finditer(code):
            if not is_declaration(code, match):
                found.append((relative, line_of(code, match.start()), match.group(1)))
    return sorted(found)


def opening_paren(code, offset):
    """Where the innermost bracket around `offset` opens: its offset and
    whether it is a `(` with no unclosed `<` between it and `offset`."""
    depth = 0
    angles = 0
    index = offset - 1
    while index >= 0:
        char = code[index]
        if char in ")]}":
            depth += 1
        elif char in "([{":
            if depth == 0:
                return index, char == "(" and angles <= 0
            depth -= 1
        elif depth == 0 and char == ">" and code[index - 1:index] != "-":
            angles -= 1
        elif depth == 0 and char == "<":
            angles += 1
        elif depth == 0 and char == ";":
            return None, False
        index -= 1
    return None, False


def mutable_host_signatures(files):
    """The functions (by the offset of their parameter list) per file."""
    found = {}
    for relative, code in files:
        for match in MUTABLE_HOST_REF.finditer(code):
            before = code[max(0, match.start() - 12):match.start()]
            if re.search(r"\bconst\s*$", before):
                continue
            paren, is_parameter = opening_paren(code, match.start())
            if paren is None or not is_parameter:
                continue
            head = code[:paren].rstrip()
            name = re.search(r"([\w~]+)\s*$", head)
            if head.endswith("]") or head.endswith(">") or not name or name.group(1) in NOT_A_FUNCTION:
                continue
            found.setdefault(relative, set()).add(paren)
    return found


def class_body(code, name):
    match = re.search(r"\b(class|struct)\s+" + name + r"\b[^;{]*\{", code)
    if not match:
        return None, None
    depth = 1
    index = match.end()
    while index < len(code) and depth:
        if code[index] == "{":
            depth += 1
        elif code[index] == "}":
            depth -= 1
        index += 1
    return match.group(1), code[match.end():index - 1]


def public_data_members(code, name):
    """The names of the public data members of the class `name`, and which
    of them are `Guarded<...>`."""
    kind, body = class_body(code, name)
    if body is None:
        return [], []
    public = kind == "struct"
    members, guarded = [], []
    statement = ""
    index = 0
    while index < len(body):
        char = body[index]
        access = re.match(r"(public|private|protected)\s*:(?!:)", body[index:])
        if not statement.strip() and access:
            public = access.group(1) == "public"
            index += access.end()
            continue
        if char == "{":
            depth, end = 1, index + 1
            while end < len(body) and depth:
                depth += {"{": 1, "}": -1}.get(body[end], 0)
                end += 1
            if is_function(statement) or re.match(r"\s*(?:enum|struct|class|union)\b", statement):
                if is_function(statement):
                    statement = ""
                    index = end
                    continue
            statement += body[index:end]
            index = end
            continue
        if char == ";":
            text = " ".join(statement.split())
            statement = ""
            index += 1
            if public and text and not is_function(text) and not re.match(
                    r"(?:using|friend|typedef|static_assert|enum|struct|class|union|static)\b", text):
                member = re.search(r"(\w+)\s*(?:\{.*\}|=.*)?$", text)
                if member:
                    members.append(member.group(1))
                    if re.search(r"\bGuarded\s*<", text):
                        guarded.append(member.group(1))
            continue
        statement += char
        index += 1
    return members, guarded


def is_function(statement):
    """A member declaration whose declarator has a parameter list: a `(`
    outside any template argument and before any initializer."""
    text = statement.strip()
    if re.search(r"\boperator\b", text):
        return True
    angles = 0
    for char in text:
        if char == "<":
            angles += 1
        elif char == ">":
            angles -= 1
        elif angles == 0 and char in "={":
            return False
        elif angles == 0 and char == "(":
            return True
    return False


def class_code(files, name):
    for relative, code in files:
        if relative.endswith(".h") and re.search(r"\bclass\s+" + name + r"\b[^;{]*\{", code):
            return code
    return ""


def app_state_folders(root):
    path = root / APP_STATE_HEADER
    if not path.is_file():
        return []
    own = APP_STATE_HEADER.split("/")[1]
    return sorted(set(INCLUDE.findall(path.read_text(encoding="utf-8"))) - {own})


def report(name, value, target=None):
    if target is None:
        print(f"{name}: {value}")
        return True
    met = value <= target
    print(f"{name}: {value} (target <= {target}{'' if met else ', missed'})")
    return met


def places(found):
    for relative, line, what in found:
        print(f"    {relative}:{line}: {what}")


def main(argv):
    options = [arg for arg in argv[1:] if arg.startswith("--")]
    arguments = [arg for arg in argv[1:] if not arg.startswith("--")]
    if set(options) - {"--check"} or len(arguments) != 1:
        print(f"usage: {argv[0]} [--check] <source root>", file=sys.stderr)
        return 2
    root = pathlib.Path(arguments[0])
    files = list(sources(root))
    met = True

    sites = lock_sites(files, guarded_host_names(files))
    met &= report("Host lock sites outside desktop/state/ and desktop/status/", len(sites), LOCK_SITE_TARGET)
    places(sites)
    changes = calls(files, CHANGE_CALL)
    report("change_host calls outside desktop/state/ and desktop/status/", len(changes))
    places(changes)
    emits = calls(files, EMIT_CALL)
    met &= report("emit_status calls outside desktop/state/ and desktop/status/", len(emits), EMIT_TARGET)
    places(emits)

    members, guarded = public_data_members(class_code(files, "AppState"), "AppState")
    report("AppState public data members", len(members))
    report("AppState public data members with their own lock", len(guarded))
    fields, _ = public_data_members(class_code(files, "Host"), "Host")
    report("Host public fields", len(fields))
    signatures = mutable_host_signatures(files)
    report("function signatures taking a mutable Host&", sum(len(found) for found in signatures.values()))
    report("files with a function signature taking a mutable Host&", len(signatures))
    folders = app_state_folders(root)
    report("desktop folders desktop/state/app_state.h includes", f"{len(folders)} ({' '.join(folders)})" if folders else 0)

    return 0 if met or "--check" not in options else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
