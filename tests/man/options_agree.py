#!/usr/bin/python3
"""A program's --help and the OPTIONS of its man page name the same options.

usage: options_agree.py MAN_PAGE PROGRAM [ARGUMENT...]

The options of --help are its lines that start with one at the third column
("  --drive-c DIR", "  -h, --help"); those of the page are the tag lines (.B, .BI, .BR, .IR) right after each
.TP of its OPTIONS section. Every difference is printed; the exit code is 1 when there is one.
"""
import os
import re
import subprocess
import sys
import tempfile

OPTION = re.compile(r"(?<![\w-])--([a-z0-9][a-z0-9-]*)")


def help_options(program, arguments):
    with tempfile.TemporaryDirectory() as home:
        # A home of its own: no configuration of the machine running the test is read.
        environment = {"HOME": home, "PATH": "/usr/bin:/bin", "XDG_CONFIG_HOME": home + "/c"}
        text = subprocess.run([program, *arguments, "--help"], capture_output=True, text=True,
                              env=environment, check=True).stdout
    # An option's own line starts at the third column; wrapped help lines start further in.
    return set(re.findall(r"^  (?:-h, )?--([a-z0-9][a-z0-9-]*)", text, re.MULTILINE))


def page_options(page):
    with open(page, encoding="utf-8") as source:
        lines = source.read().splitlines()
    found, in_options, tag_next = set(), False, False
    for line in lines:
        if line.startswith(".SH"):
            in_options = line.split(None, 1)[1:] == ["OPTIONS"]
            continue
        if not in_options:
            continue
        if line.startswith(".TP"):
            tag_next = True
            continue
        if tag_next:
            tag_next = False
            found.update(OPTION.findall(line.replace("\\-", "-")))
    return found


def main():
    page, program, arguments = sys.argv[1], sys.argv[2], sys.argv[3:]
    in_help = help_options(program, arguments)
    in_page = page_options(page)
    name = os.path.basename(page)
    differences = [f"{name}: --{o} is in --help but not in OPTIONS" for o in sorted(in_help - in_page)]
    differences += [f"{name}: --{o} is in OPTIONS but not in --help" for o in sorted(in_page - in_help)]
    if not in_help:
        differences.append(f"{name}: --help of {program} lists no option")
    for difference in differences:
        print(difference)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
