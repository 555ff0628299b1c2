#!/usr/bin/env bash
# Checks that every dependency of the project runs downward: each `#include "..."` of a C++ file
# and each target_link_libraries of a CMakeLists names only a layer its folder may use (the
# table below). Prints one line per breach, file:line first, and fails when there is one.
#
#   scripts/check-layers.sh              check this tree (its git files; every file without git)
#   scripts/check-layers.sh --root DIR   check another tree
#   scripts/check-layers.sh --self-test  check the checker on small made-up trees
#
# Exit codes: 0 no breach, 1 breaches (or a failed self-test), 2 a wrong command line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec python3 - "$here/.." "$@" <<'PYTHON'
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(sys.argv[1], "scripts"))
import cmake_calls as cmake_reader  # noqa: E402

# The units a file belongs to: its top folder, except inside platform/ (root, live/, virtual/,
# box/, private/, fontgen/) and install/ (setup/ also uses core).
PLATFORM_ROOT = "platform root"
PLATFORM_UNITS = [PLATFORM_ROOT, "platform/private", "platform/live", "platform/virtual",
                  "platform/box", "platform/fontgen"]
PLATFORM = "platform"  # in a rule: any unit of platform/
ANY = "*"

# What each unit may include or link, besides nothing. The order is the order of the message.
USES = {
    PLATFORM_ROOT: [PLATFORM_ROOT, "platform/private"],
    "platform/private": [PLATFORM_ROOT, "platform/private"],
    "platform/live": [PLATFORM_ROOT, "platform/private", "platform/live"],
    "platform/virtual": [PLATFORM_ROOT, "platform/private", "platform/virtual"],
    "platform/box": [PLATFORM_ROOT, "platform/private", "platform/box"],
    "platform/fontgen": [PLATFORM_ROOT, "platform/private", "platform/fontgen"],
    "state": [PLATFORM, "state"],
    "acquisition": [PLATFORM, "state", "acquisition"],
    "files": [PLATFORM, "state", "files"],
    "ui": [PLATFORM, "state", "ui"],
    "web": [PLATFORM, "state", "web"],
    "core": [PLATFORM, "state", "acquisition", "files", "ui", "web", "core"],
    "app": [PLATFORM, "state", "acquisition", "files", "ui", "web", "core", "app"],
    "install": [PLATFORM, "state", "files", "install"],
    "install/setup": [PLATFORM, "state", "files", "core", "install", "install/setup"],
    "tools": [PLATFORM, "state", "files", "tools"],
    "tests": [ANY],
    "bench": [ANY],
}

TOP_FOLDERS = {"platform"} | {u.split("/")[0] for u in USES if u != PLATFORM_ROOT}

# Files of the platform root that may include live/, virtual/ and box/, and why.
ROOT_EXCEPTIONS = {
    "platform/host.cpp": "assembles the live or the virtual machine the options ask for",
    "platform/port_factory.cpp": "makes each COM port's device (tty, sim, wav, pcm, audio)",
}

CPP_SUFFIXES = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".inc", ".ipp")
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')
def unit_of(path):
    """The unit of a path relative to the tree's root, None outside every folder of the table."""
    parts = path.split("/")
    top = parts[0]
    if top == "platform":
        if len(parts) > 2 and "platform/" + parts[1] in PLATFORM_UNITS:
            return "platform/" + parts[1]
        return PLATFORM_ROOT
    if top == "install":
        return "install/setup" if len(parts) > 2 and parts[1] == "setup" else "install"
    if len(parts) > 1 and top in USES:
        return top
    return None


def allowed(source_unit, target_unit):
    for use in USES[source_unit]:
        if use == ANY or use == target_unit:
            return True
        if use == PLATFORM and target_unit in PLATFORM_UNITS:
            return True
    return False


def uses_text(unit):
    return ", ".join("any layer" if u == ANY else u for u in USES[unit])


def private_owner(path):
    """The folder a private header belongs to (files for files/private/x.h), else None."""
    parts = path.split("/")
    if "private" in parts[:-1]:
        return "/".join(parts[: parts.index("private")])
    return None


def tracked_files(root):
    try:
        top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"],
                             capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        top = None
    if top and os.path.realpath(top) == os.path.realpath(root):
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True,
                                check=True).stdout.decode()
        return sorted(p for p in listed.split("\0") if p and os.path.isfile(os.path.join(root, p)))
    found = []
    for folder, dirs, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if not d.startswith(".") and not (rel == "." and d == "build")]
        for name in names:
            found.append(os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/"))
    return sorted(found)


def read_lines(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def resolve(path, written, quoted, known):
    """The tree path an include names, or None when it is not one of the project's headers
    (a system header, a file generated into the build folder)."""
    if not quoted:
        return written if written in known else None
    if written.split("/")[0] in TOP_FOLDERS:
        return os.path.normpath(written)
    beside = os.path.normpath(os.path.join(os.path.dirname(path), written))
    if beside in known or (".." in written.split("/") and unit_of(beside) is not None):
        return beside
    return None


def check_includes(root, files):
    known = set(files)
    breaches = []
    for path in files:
        if not path.endswith(CPP_SUFFIXES):
            continue
        unit = unit_of(path)
        if unit is None:
            folder = path.split("/")[0] + "/" if "/" in path else "the root folder"
            breaches.append(f"{path}:1: {folder} has no rule in the layer table "
                            f"of scripts/check-layers.sh")
            continue
        for number, line in enumerate(read_lines(root, path), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = resolve(path, match.group(2), match.group(1) == '"', known)
            if header is None:
                continue
            owner = private_owner(header)
            # The fuzz targets drive a layer's readers of outside input, private ones too.
            if owner is not None and not (path.startswith(owner + "/") or
                                          path.startswith("tests/" + owner + "/") or
                                          path.startswith("tests/fuzz/")):
                breaches.append(f"{path}:{number}: {unit} may not include {header} "
                                f"({owner}/private/ is for {owner}/, tests/{owner}/ and "
                                f"tests/fuzz/ only)")
                continue
            target = unit_of(header)
            if target is None:
                breaches.append(f"{path}:{number}: {unit} may not include {header} "
                                f"({unit} uses only: {uses_text(unit)})")
                continue
            if unit == PLATFORM_ROOT and path in ROOT_EXCEPTIONS and target in PLATFORM_UNITS:
                continue
            if not allowed(unit, target):
                breaches.append(f"{path}:{number}: {unit} may not include {header} "
                                f"({unit} uses only: {uses_text(unit)})")
    return breaches


def cmake_calls(root, path):
    return cmake_reader.calls("\n".join(read_lines(root, path)))


def check_links(root, files):
    cmake_files = [p for p in files if os.path.basename(p) == "CMakeLists.txt" or
                   p.endswith(".cmake")]
    targets = {}  # target name -> unit, from where its sources are
    for path in cmake_files:
        folder = os.path.dirname(path)
        for command, args, _ in cmake_calls(root, path):
            if command == "target_link_libraries" or not args:
                continue
            if "ALIAS" in args:
                continue
            sources = [a for a in args[1:] if a not in cmake_reader.LIBRARY_KINDS]
            first = next((s for s in sources if "$" not in s), None)
            place = os.path.normpath(os.path.join(folder, first if first else "CMakeLists.txt"))
            targets[args[0]] = unit_of(place)
    breaches = []
    for path in cmake_files:
        for command, args, number in cmake_calls(root, path):
            if command != "target_link_libraries" or not args:
                continue
            unit = targets.get(args[0])
            if unit is None:
                continue
            for library in args[1:]:
                if library in cmake_reader.LINK_KEYWORDS or library not in targets:
                    continue
                target = targets[library]
                if target is None or not allowed(unit, target):
                    breaches.append(f"{path}:{number}: {unit} may not link {library} "
                                    f"(target {args[0]} -> {library}; "
                                    f"{unit} uses only: {uses_text(unit)})")
    return breaches


def check(root):
    files = tracked_files(root)
    return check_includes(root, files), check_links(root, files)


def report(root):
    includes, links = check(root)
    for line in includes + links:
        print(line)
    if includes or links:
        print(f"check-layers: {len(includes) + len(links)} breaches "
              f"({len(includes)} includes, {len(links)} links)")
        return 1
    print("check-layers: every include and link runs downward")
    return 0


# --self-test: each case is a small tree and the exact breach lines it must give.
CLEAN = {
    "platform/graphics.h": "#pragma once\n",
    "platform/private/read_time.h": '#include "platform/graphics.h"\n',
    "platform/live/window.cpp": '#include "platform/private/read_time.h"\n'
                                '#include "platform/graphics.h"\n',
    "platform/host.cpp": '#include "platform/live/window.h"\n',
    "platform/live/window.h": "#pragma once\n",
    "platform/graphics.cpp": '#include "graphics.h"\n#include "cp437_font.inc"\n',
    "state/app_state.h": '#include "platform/graphics.h"\n#include <vector>\n',
    "files/private/count_file.h": '#include "state/app_state.h"\n',
    "files/hourly_file.cpp": '#include "files/private/count_file.h"\n',
    "ui/panels.cpp": '#include "state/app_state.h"\n',
    "web/station_pages.cpp": '#include "web/station_status.h"\n#include "platform/graphics.h"\n',
    "web/station_status.h": '#include "platform/station_board.h"\n',
    "core/program.cpp": '#include "files/hourly_file.h"\n#include "ui/panels.h"\n'
                        '#include "web/station_status.h"\n',
    "app/main.cpp": '#include "core/program.h"\n#include "platform/live/window.h"\n',
    "tests/files/fixture.h": '#include "files/private/count_file.h"\n',
    "tests/core/program_test.cpp": '#include "tests/files/fixture.h"\n#include "core/program.h"\n',
    "bench/files.cpp": '#include "tests/files/fixture.h"\n',
    "files/CMakeLists.txt": "add_library(files STATIC hourly_file.cpp)\n"
                            "target_link_libraries(files PUBLIC platform state)  # not ui\n",
    "ui/CMakeLists.txt": "add_library(ui STATIC panels.cpp)\n"
                         "target_link_libraries(ui PUBLIC platform PkgConfig::SDL2)\n",
    "web/CMakeLists.txt": "add_library(web STATIC station_pages.cpp)\n"
                          "target_link_libraries(web PUBLIC platform state)\n",
    "core/CMakeLists.txt": "add_library(core STATIC program.cpp)\n"
                           "target_link_libraries(core PUBLIC files ui web)\n",
    "platform/CMakeLists.txt": "file(GLOB S *.cpp)\nadd_library(platform STATIC ${S})\n",
    "state/CMakeLists.txt": "add_library(state INTERFACE)\n"
                            "target_link_libraries(state INTERFACE platform)\n",
    "tests/CMakeLists.txt": "add_executable(pk7_tests core/program_test.cpp)\n"
                            "target_link_libraries(pk7_tests PRIVATE files ui)\n",
}

CORE_USES = "platform, state, acquisition, files, ui, web, core"
CASES = [
    ("a clean tree", {}, []),
    ("a layer including one beside it", {"files/x.cpp": '#include "ui/y.h"\n'},
     ["files/x.cpp:1: files may not include ui/y.h (files uses only: platform, state, files)"]),
    ("program code including a test header",
     {"core/run.cpp": '#include "core/program.h"\n#include "tests/files/fixture.h"\n'},
     [f"core/run.cpp:2: core may not include tests/files/fixture.h (core uses only: {CORE_USES})"]),
    ("a layer linking one beside it",
     {"files/CMakeLists.txt": "add_library(files STATIC hourly_file.cpp)\n"
                              "target_link_libraries(files\n  PUBLIC platform ui)\n"},
     ["files/CMakeLists.txt:2: files may not link ui (target files -> ui; "
      "files uses only: platform, state, files)"]),
    ("a layer linking a test library",
     {"tests/CMakeLists.txt": "add_library(pk7_support STATIC support/x.cpp)\n",
      "ui/CMakeLists.txt": "add_library(ui STATIC panels.cpp)\n"
                           "target_link_libraries(ui PUBLIC pk7_support)\n"},
     ["ui/CMakeLists.txt:2: ui may not link pk7_support (target ui -> pk7_support; "
      "ui uses only: platform, state, ui)"]),
    ("another layer's private header",
     {"ui/x.cpp": '#include "files/private/count_file.h"\n',
      "tests/ui/x_test.cpp": '#include "files/private/count_file.h"\n'},
     ["ui/x.cpp:1: ui may not include files/private/count_file.h "
      "(files/private/ is for files/, tests/files/ and tests/fuzz/ only)",
      "tests/ui/x_test.cpp:1: tests may not include files/private/count_file.h "
      "(files/private/ is for files/, tests/files/ and tests/fuzz/ only)"]),
    ("the platform root reaching a realisation",
     {"platform/drive_c.cpp": '#include "platform/live/window.h"\n'},
     ["platform/drive_c.cpp:1: platform root may not include platform/live/window.h "
      "(platform root uses only: platform root, platform/private)"]),
    ("a realisation reaching another",
     {"platform/virtual/pc.cpp": '#include "../live/window.h"\n'},
     ["platform/virtual/pc.cpp:1: platform/virtual may not include platform/live/window.h "
      "(platform/virtual uses only: platform root, platform/private, platform/virtual)"]),
    ("the bottom reaching up", {"state/rules.h": '#include "core/program.h"\n',
                                "platform/ports.h": '#include "state/rules.h"\n'},
     ["platform/ports.h:1: platform root may not include state/rules.h "
      "(platform root uses only: platform root, platform/private)",
      "state/rules.h:1: state may not include core/program.h (state uses only: platform, state)"]),
    ("the installer and the tools",
     {"install/main.cpp": '#include "core/program.h"\n#include "files/hourly_file.h"\n',
      "install/setup/main.cpp": '#include "core/program.h"\n#include "ui/panels.h"\n',
      "tools/readers.cpp": '#include "files/hourly_file.h"\n#include "acquisition/echo.h"\n'},
     [f"install/main.cpp:1: install may not include core/program.h "
      "(install uses only: platform, state, files, install)",
      "install/setup/main.cpp:2: install/setup may not include ui/panels.h "
      "(install/setup uses only: platform, state, files, core, install, install/setup)",
      "tools/readers.cpp:2: tools may not include acquisition/echo.h "
      "(tools uses only: platform, state, files, tools)"]),
    ("the web pages beside the painters, under the sequence",
     {"web/station_pages.cpp": '#include "ui/panels.h"\n#include "core/program.h"\n',
      "ui/day_view.cpp": '#include "web/station_status.h"\n',
      "platform/station_board.cpp": '#include "web/station_status.h"\n',
      "web/CMakeLists.txt": "add_library(web STATIC station_pages.cpp)\n"
                            "target_link_libraries(web PUBLIC platform core)\n"},
     ["web/station_pages.cpp:1: web may not include ui/panels.h "
      "(web uses only: platform, state, web)",
      "web/station_pages.cpp:2: web may not include core/program.h "
      "(web uses only: platform, state, web)",
      "ui/day_view.cpp:1: ui may not include web/station_status.h "
      "(ui uses only: platform, state, ui)",
      "platform/station_board.cpp:1: platform root may not include web/station_status.h "
      "(platform root uses only: platform root, platform/private)",
      "web/CMakeLists.txt:2: web may not link core (target web -> core; "
      "web uses only: platform, state, web)"]),
    ("a folder with no rule", {"misc/x.cpp": "int x;\n"},
     ["misc/x.cpp:1: misc/ has no rule in the layer table of scripts/check-layers.sh"]),
]


def self_test():
    failures = 0
    for name, changes, expected in CASES:
        with tempfile.TemporaryDirectory(prefix="check-layers.") as root:
            for path, text in {**CLEAN, **changes}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            includes, links = check(root)
            got = sorted(includes + links)
        if got != sorted(expected):
            failures += 1
            print(f"self-test: {name}: FAILED")
            for line in sorted(set(expected) - set(got)):
                print(f"  missing:    {line}")
            for line in sorted(set(got) - set(expected)):
                print(f"  unexpected: {line}")
        else:
            print(f"self-test: {name}: ok")
    if failures:
        print(f"check-layers self-test: {failures} of the cases failed")
        return 1
    print("check-layers self-test: every case reported as it should be")
    return 0


def main(argv):
    root = os.path.realpath(argv[0])
    args = argv[1:]
    if args == ["--self-test"]:
        return self_test()
    if len(args) == 2 and args[0] == "--root":
        return report(os.path.realpath(args[1]))
    if not args:
        return report(root)
    print("usage: check-layers.sh [--root DIR | --self-test]", file=sys.stderr)
    return 2


sys.exit(main(sys.argv[1:]))
PYTHON
