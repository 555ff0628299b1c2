#!/usr/bin/env bash
# Prints figures of the code's shape, for this tree or another (--root DIR): a report to read,
# not a check (it fails nothing and no build runs it).
#
#   1. functions of core/ taking the whole record as (Machine&, AppState&): the public ones
#      (declared in a header of core/ outside private/) and all of them;
#   2. calls that pass `app` itself as more than one argument (program code, not tests/bench);
#   3. functions over 60 lines in core/, acquisition/, files/ and ui/, with the longest of each;
#   4. files of platform/ that name thresholds, echoes or hour counts;
#   5. the layers' links, from the target_link_libraries of every CMakeLists.txt outside
#      tests/ and bench/: which target links which, and the floors they stand on.
#
# Everything is read from the text, with heuristics, not a compiler: comments, strings and
# preprocessor lines are blanked first; a function is a `{` whose header (the text since the
# last `;`, `{` or `}` of its scope) has a parameter list and is no control statement, and its
# length runs from the header's first line to the matching `}` (brace matching, lambdas and
# blocks inside counted with it). Parameter lists are matched on their type names. Expect a
# function now and then to be missed or miscounted by a macro or an odd layout.
#
# Usage: scripts/house-figures.sh [--root DIR] [--long N]   (N: the line limit, 60 unless given)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
limit=60
while [[ $# -gt 0 ]]; do
    case "$1" in
    --root)
        root="$(cd "$2" && pwd)"
        shift 2
        ;;
    --long)
        limit="$2"
        shift 2
        ;;
    -h | --help)
        sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "house-figures.sh: unknown argument $1 (--root DIR, --long N)" >&2
        exit 2
        ;;
    esac
done

exec /usr/bin/python3 - "$root" "$limit" "$(cd "$(dirname "$0")" && pwd)" <<'PYTHON'
import os
import re
import sys

sys.path.insert(0, sys.argv[3])
import cmake_calls as cmake_reader  # noqa: E402

ROOT = sys.argv[1]
LIMIT = int(sys.argv[2])
SKIP_DIRS = {"build", ".git", "tests", "bench", "docs", "man", "systemd", "cmake", "scripts"}
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".inc")
CONTROL = {"if", "for", "while", "switch", "catch", "do", "else", "try", "return", "sizeof",
           "decltype", "alignof", "static_assert", "requires", "noexcept"}
TYPE_WORDS = {"void", "bool", "int", "char", "double", "float", "long", "short", "unsigned",
              "signed", "auto", "const"}


def blank(text):
    """Comments, string and character literals and preprocessor lines become spaces; newlines
    stay, so offsets and line numbers are those of the file."""
    out = list(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            while i < n and text[i] != "\n":
                # a continued preprocessor line goes on past its backslash
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out[i] = " "
                    i += 2
                    continue
                out[i] = " "
                i += 1
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out[i] = " "
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            for k in range(i, end):
                if out[k] != "\n":
                    out[k] = " "
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = text.find(")" + raw.group(1) + '"', i)
            end = n if close < 0 else close + len(raw.group(1)) + 2
            for k in range(i + 1, end - 1):
                if out[k] != "\n":
                    out[k] = " "
            i = end
            continue
        if c in "\"'":
            # a digit separator (1'000) is no character literal
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1
                continue
            k = i + 1
            while k < n and text[k] != c and text[k] != "\n":
                k += 2 if text[k] == "\\" else 1
            for m in range(i + 1, min(k, n)):
                out[m] = " "
            i = k + 1
            continue
        i += 1
    return "".join(out)


def source_files(folder):
    base = os.path.join(ROOT, folder)
    found = []
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
        for name in sorted(filenames):
            if name.endswith(SOURCE_EXT):
                found.append(os.path.join(dirpath, name))
    return found


def rel(path):
    return os.path.relpath(path, ROOT)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def split_top(args):
    """The top-level comma-separated pieces of an argument or parameter list."""
    parts, depth, cur = [], 0, []
    for ch in args:
        if ch in "([{":
            depth += 1
        if ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append("".join(cur).strip())
            cur = []
        else:
            cur.append(ch)
    if "".join(cur).strip():
        parts.append("".join(cur).strip())
    return parts


def matching(text, open_at, open_ch="(", close_ch=")"):
    depth = 0
    for k in range(open_at, len(text)):
        if text[k] == open_ch:
            depth += 1
        elif text[k] == close_ch:
            depth -= 1
            if depth == 0:
                return k
    return -1


def header_name(header):
    """The function's name in a header: the identifier (with its scope) before the parameter
    list's `(`, or None when the header is no function's."""
    h = " ".join(header.split())
    if not h or "=" in h.split("(")[0] and "operator" not in h:
        return None
    first = re.match(r"[A-Za-z_]\w*", h)
    if first and first.group(0) in CONTROL:
        return None
    if re.search(r"\]\s*(\(|\{|mutable|->)", h) or h.startswith("["):
        return None  # a lambda
    if re.match(r"(namespace|class|struct|union|enum)\b", h) or re.search(
            r"\b(class|struct|union|enum)\s+\w+[^()]*$", h):
        return None
    m = re.search(r"((?:[A-Za-z_]\w*::)*(?:operator\s*(?:\(\)|[^\s(]+)|~?[A-Za-z_]\w*))\s*\(", h)
    if not m:
        return None
    name = m.group(1)
    if name.split("::")[-1] in CONTROL:
        return None
    # what follows the parameter list: qualifiers, a trailing return type, an initialiser list
    open_at = m.end() - 1
    close = matching(h, open_at)
    if close < 0:
        return None
    tail = h[close + 1:].strip()
    if tail and not re.match(
            r"^((const|override|final|noexcept(\([^)]*\))?|mutable|&|&&)\s*)*(->.*)?(:.*)?$",
            tail):
        return None
    return name


def functions(path):
    """(name, first line, last line) of each function body of a file, top level and members,
    not the lambdas or blocks inside one."""
    text = blank(open(path, encoding="utf-8", errors="replace").read())
    found = []
    stack = []  # kinds of the open braces: "scope", "init", "function"
    header_start = 0
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == ";" and (not stack or stack[-1] == "scope"):
            header_start = i + 1
        elif c == "{":
            if stack and stack[-1] in ("function", "init"):
                close = matching(text, i, "{", "}")
                i = (close if close >= 0 else n - 1) + 1
                continue
            header = text[header_start:i]
            name = header_name(header)
            if name:
                close = matching(text, i, "{", "}")
                close = n - 1 if close < 0 else close
                first = header_start + (len(header) - len(header.lstrip()))
                found.append((name, line_of(text, first), line_of(text, close)))
                i = close + 1
                header_start = i
                continue
            stripped = header.strip()
            if stripped and re.search(r"([\w\]>)]|=|,|\()$", stripped) and not re.match(
                    r"(namespace|class|struct|union|enum|extern|template)\b|.*\b(class|struct|union|enum)\b",
                    " ".join(stripped.split())):
                # a brace initialiser (a table, a member's {value}): its header goes on after it
                close = matching(text, i, "{", "}")
                i = (close if close >= 0 else n - 1) + 1
                continue
            stack.append("scope")
            header_start = i + 1
        elif c == "}":
            if stack:
                stack.pop()
            header_start = i + 1
        i += 1
    return found, text


def takes_whole_record(params):
    kinds = [" ".join(p.split()) for p in split_top(params)]
    machine = any(re.match(r"^Machine\s*&", p) for p in kinds)
    record = any(re.match(r"^AppState\s*&", p) for p in kinds)
    return machine and record


def record_functions(folder):
    """Functions of `folder` with (Machine&, AppState&) among their parameters, by name and
    parameter types, each with where it is declared."""
    seen = {}
    for path in source_files(folder):
        text = blank(open(path, encoding="utf-8", errors="replace").read())
        for m in re.finditer(r"((?:[A-Za-z_]\w*::)*~?[A-Za-z_]\w*)\s*\(", text):
            name = m.group(1)
            short = name.split("::")[-1]
            if short in CONTROL or short in TYPE_WORDS:
                continue
            close = matching(text, m.end() - 1)
            if close < 0:
                continue
            params = text[m.end():close]
            if not takes_whole_record(params):
                continue
            before = text[max(0, m.start() - 2):m.start()]
            if before.endswith("]") or before.endswith("<"):
                continue  # a lambda or a function type
            types = tuple(re.sub(r"\s*[A-Za-z_]\w*\s*(=.*)?$", "", " ".join(p.split()))
                          for p in split_top(params))
            key = (short, types)
            public = path.endswith((".h", ".hpp")) and "/private/" not in path
            where = seen.setdefault(key, {"public": False, "at": f"{rel(path)}:{line_of(text, m.start())}"})
            if public:
                where["public"] = True
                where["at"] = f"{rel(path)}:{line_of(text, m.start())}"
    return seen


def calls_passing_app_twice(folders):
    hits = []
    for folder in folders:
        for path in source_files(folder):
            text = blank(open(path, encoding="utf-8", errors="replace").read())
            for m in re.finditer(r"([A-Za-z_][\w:.>-]*)\s*\(", text):
                name = m.group(1)
                if name.split("::")[-1] in CONTROL:
                    continue
                close = matching(text, m.end() - 1)
                if close < 0:
                    continue
                args = split_top(text[m.end():close])
                whole = sum(1 for a in args if a == "app")
                if whole >= 2:
                    hits.append((rel(path), line_of(text, m.start()), name, len(args), whole))
    return hits


def program_folders():
    folders = []
    for name in sorted(os.listdir(ROOT)):
        if name in SKIP_DIRS or name.startswith("."):
            continue
        if os.path.isdir(os.path.join(ROOT, name)) and source_files(name):
            folders.append(name)
    return folders


def cmake_targets():
    """Targets made by add_library/add_executable outside tests/ and bench/, and the libraries
    each links (target_link_libraries, every keyword)."""
    defined, links = {}, {}
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = sorted(d for d in dirnames if d not in {"build", ".git", "tests", "bench"})
        if "CMakeLists.txt" not in filenames:
            continue
        path = os.path.join(dirpath, "CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for command, args, _ in cmake_reader.calls(text):
            if not args:
                continue
            if command != "target_link_libraries":
                if "ALIAS" in args:
                    continue
                kind = command[len("add_"):]
                if kind == "library" and "INTERFACE" in args[1:]:
                    kind = "library (header only)"
                defined[args[0]] = (kind, rel(path))
                continue
            for w in args[1:]:
                if w in cmake_reader.LINK_KEYWORDS or w.startswith("$") or w.startswith("-"):
                    continue
                links.setdefault(args[0], [])
                if w not in links[args[0]]:
                    links[args[0]].append(w)
    return defined, links


def platform_domain_words():
    """Each file of platform/ with the domain words of its code (identifiers) and those only in
    its comments and texts."""
    pattern = re.compile(r"[Tt]hreshold\w*|\b[Ee]cho(?:es|Count\w*|Event\w*|s)?\b|"
                         r"[Hh]our(?:ly)?\s?[Cc]ount\w*|hourlyCounts|tenMinuteCount\w*")
    found = []
    for path in source_files("platform"):
        raw = open(path, encoding="utf-8", errors="replace").read()
        in_code = sorted(set(pattern.findall(blank(raw))))
        in_text = sorted(set(pattern.findall(raw)) - set(in_code))
        if in_code or in_text:
            found.append((rel(path), in_code, in_text))
    return found


print(f"House figures of {ROOT}")
print()

# 1
core = record_functions("core")
public = sorted(v["at"] for v in core.values() if v["public"])
print(f"1. Functions of core/ taking (Machine&, AppState&): {len(public)} public, {len(core)} in all")
for at in public:
    name = [k[0] for k, v in core.items() if v["at"] == at][0]
    print(f"     public  {name:32} {at}")
below = {f: len(record_functions(f)) for f in program_folders() if f != "core"}
print("   Below or beside core/: " + (", ".join(f"{f} {c}" for f, c in below.items() if c) or "none"))
print()

# 2
hits = calls_passing_app_twice(program_folders())
print(f"2. Calls passing `app` itself more than once: {len(hits)}")
for path, line, name, nargs, whole in hits:
    print(f"     {path}:{line}  {name}(...) {whole} of {nargs} arguments")
print()

# 3
print(f"3. Functions over {LIMIT} lines (header to closing brace)")
for folder in ("core", "acquisition", "files", "ui"):
    allf = []
    for path in source_files(folder):
        for name, first, last in functions(path)[0]:
            allf.append((last - first + 1, name, rel(path), first, last))
    allf.sort(reverse=True)
    longer = [f for f in allf if f[0] > LIMIT]
    if allf:
        mean = sum(f[0] for f in allf) / len(allf)
        top = allf[0]
        print(f"   {folder + '/':13} {len(longer):3} over {LIMIT} of {len(allf)} (mean {mean:.1f} lines);"
              f" longest {top[1]} {top[0]} lines ({top[2]}:{top[3]}-{top[4]})")
    else:
        print(f"   {folder + '/':13} no functions found")
    for length, name, path, first, last in longer:
        print(f"       {length:4}  {name} ({path}:{first}-{last})")
print()

# 4
domain = platform_domain_words()
coded = sum(1 for _, code, _ in domain if code)
print(f"4. Files of platform/ naming thresholds, echoes or hour counts: {coded} in their code,"
      f" {len(domain) - coded} more in comments or texts only (a word like a console's `echo`"
      f" stream is no echo count: read the words)")
for path, code, text in domain:
    parts = []
    if code:
        parts.append("code: " + ", ".join(code))
    if text:
        parts.append("text: " + ", ".join(text))
    print(f"     {path}: {'; '.join(parts)}")
print()

# 5
defined, links = cmake_targets()
print("5. Links between the tree's targets (target_link_libraries; outside libraries after |)")
floors = {}


def floor(target, path=()):
    if target in floors:
        return floors[target]
    if target in path:
        return 0  # a ring: stop here, the edges below show it
    inner = [t for t in links.get(target, []) if t in defined]
    floors[target] = 1 + max((floor(t, path + (target,)) for t in inner), default=-1)
    return floors[target]


for target in defined:
    floor(target)
for target in sorted(defined, key=lambda t: (-floors[t], defined[t][0] != "executable", t)):
    inner = [t for t in links.get(target, []) if t in defined]
    outer = [t for t in links.get(target, []) if t not in defined]
    kind, path = defined[target]
    line = f"   {target:22} [{kind}, {os.path.dirname(path) or '.'}]"
    line += " -> " + (" ".join(inner) if inner else "(nothing of the tree)")
    if outer:
        line += "  | " + " ".join(outer)
    print(line)
print()
print("   Floors (a target stands one above the highest target it links):")
for level in sorted(set(floors.values()), reverse=True):
    libs = sorted(t for t in floors if floors[t] == level and defined[t][0] != "executable")
    progs = sorted(t for t in floors if floors[t] == level and defined[t][0] == "executable")
    row = "  ".join(libs)
    if progs:
        row += ("    programs: " if row else "programs: ") + " ".join(progs)
    print(f"     {level}: {row}")
upward = [(a, b) for a in links for b in links[a] if a in defined and b in defined
          and floors.get(b, 0) >= floors.get(a, 0)]
print("   Links that run level or upwards: " +
      (", ".join(f"{a} -> {b}" for a, b in upward) if upward else "none"))
PYTHON
