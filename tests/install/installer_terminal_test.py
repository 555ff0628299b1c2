#!/usr/bin/python3
"""The installer on an 80x25 pseudo-terminal read by a plain VT emulator (pyte), which fills
scrolled-in rows and unwritten cells with its default background: every cell of the screen the
installer leaves at its prompt must still be blue, with its three lines where they belong.

Usage: installer_terminal_test.py INSTALL_PROGRAM
"""
import fcntl
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

import pyte

COLUMNS, ROWS = 80, 25
PROMPT = "OK <enter>       Abandon/Cancel <ESC>"
LINES = {
    (13, 10): " Install va créer le repertoire C:\\PELKORV7\\ ",
    (13, 12): " Install going to create directory C:\\PELKORV7\\ ",
    (23, 14): PROMPT,
}


def read_available(fd, timeout):
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return b""
    try:
        return os.read(fd, 65536) or None
    except OSError:  # the far end closed: the program ended
        return None


def run_to_prompt_then_esc(program, drive_c):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    child = subprocess.Popen([program, "--drive-c", drive_c], stdin=slave, stdout=slave,
                             stderr=slave, start_new_session=True)
    output = b""
    deadline = time.monotonic() + 30
    # Esc only once the installer reads keys one by one: typed earlier, the terminal would
    # echo it onto the screen.
    while time.monotonic() < deadline:
        chunk = read_available(master, 0.05)
        if chunk:
            output += chunk
        if PROMPT.encode() in output and not termios.tcgetattr(slave)[3] & termios.ICANON:
            break
    else:
        child.kill()
        sys.exit("the installer did not reach its prompt:\n%r" % output)
    os.write(master, b"\x1b")
    os.close(slave)
    while time.monotonic() < deadline:
        chunk = read_available(master, 0.1)
        if chunk is None:
            break
        output += chunk
    code = child.wait(timeout=30)
    os.close(master)
    return code, output


def main():
    drive_c = tempfile.mkdtemp(prefix="pk7-installer-terminal-")
    try:
        code, output = run_to_prompt_then_esc(sys.argv[1], drive_c)
    finally:
        shutil.rmtree(drive_c, ignore_errors=True)
    screen = pyte.Screen(COLUMNS, ROWS)
    pyte.ByteStream(screen).feed(output)

    failures = []
    if code != 0:
        failures.append("exit code %d after Esc" % code)
    not_blue = [(x + 1, y + 1) for y in range(ROWS) for x in range(COLUMNS)
                if screen.buffer[y][x].bg != "blue"]
    if not_blue:
        failures.append("%d of %d cells not blue, first at column %d row %d"
                        % (len(not_blue), COLUMNS * ROWS, *not_blue[0]))
    for (column, row), text in LINES.items():
        shown = screen.display[row - 1][column - 1:column - 1 + len(text)]
        if shown != text:
            failures.append("row %d reads %r, not %r" % (row, shown, text))
    for failure in failures:
        print(failure)
    if failures:
        print("\n".join(screen.display))
        return 1
    print("%d cells blue, the three lines in place" % (COLUMNS * ROWS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
