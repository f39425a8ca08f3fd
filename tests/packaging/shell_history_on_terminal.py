#!/usr/bin/env python3
"""onstep-mount shell on a pseudo-terminal, as a person types at it: a line,
then the Up arrow, which must bring that line back at the prompt; Enter runs
it again. Without line editing the prompt reads plain lines: the terminal
stays in canonical mode and echoes the arrow as ^[[A, and this fails.

    shell_history_on_terminal.py FOLDER COMMAND...

COMMAND (with any emulator before the program) is run with "shell" appended,
HOME and the settings file in FOLDER. Every wait is bounded (30 s: under
qemu the program starts slowly). Exit 0 and one line when the line came
back; otherwise 1 with what the terminal showed."""

import os
import pty
import select
import signal
import sys
import termios
import time

WAIT = 30.0
PROMPT = b"onstep> "
LINE = b"settings show"


class Terminal:
    def __init__(self, folder, command):
        settings = os.path.join(folder, "settings.ini")
        env = dict(os.environ, HOME=folder, TERM="xterm",
                   XDG_STATE_HOME=os.path.join(folder, "state"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        argv = command + ["--settings", settings, "shell"]
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.screen = b""
        self.consumed = 0
        self.settings = settings.encode()

    def read_some(self, until):
        """Appends what the terminal shows until UNTIL: False when the time
        is up, None when the program has closed the terminal."""
        left = until - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([self.master], [], [], left)
        if ready:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                data = b""
            if not data:
                return None
            self.screen += data
        return True

    def wait_for(self, wanted):
        """What the terminal showed from the last wait up to and with WANTED."""
        until = time.monotonic() + WAIT
        while True:
            at = self.screen.find(wanted, self.consumed)
            if at >= 0:
                seen = self.screen[self.consumed:at + len(wanted)]
                self.consumed = at + len(wanted)
                return seen
            got = self.read_some(until)
            if got is None:
                raise SystemExit(self.fail("the program closed the terminal"))
            if not got:
                raise SystemExit(self.fail("no %r within %d s" % (wanted.decode(), WAIT)))

    def wait_for_prompt(self):
        """The prompt, then the line editor's raw mode: keys typed while the
        terminal is still canonical would be edited by the kernel instead."""
        self.wait_for(PROMPT)
        until = time.monotonic() + WAIT
        while termios.tcgetattr(self.master)[3] & termios.ICANON:
            if time.monotonic() >= until:
                raise SystemExit(self.fail("the prompt reads plain lines: no line editing"))
            select.select([], [], [], 0.01)

    def type(self, keys):
        os.write(self.master, keys)

    def fail(self, why):
        sys.stderr.write("shell on a terminal: FAILED: %s; the terminal showed:\n%s\n"
                         % (why, self.screen.decode(errors="replace")))
        return 1

    def close(self):
        """The exit status, waiting up to 30 s, then killed."""
        until = time.monotonic() + WAIT
        while time.monotonic() < until:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done == self.pid:
                return os.waitstatus_to_exitcode(status)
            if self.read_some(min(until, time.monotonic() + 0.05)) is None:
                select.select([], [], [], 0.01)  # closed: only the reaping is left
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return -1


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    shell = Terminal(sys.argv[1], sys.argv[2:])
    shell.wait_for_prompt()
    shell.type(LINE + b"\r")
    shell.wait_for(b"file: " + shell.settings)
    shell.wait_for_prompt()
    # Up: the line editor writes the recalled line after the prompt.
    shell.type(b"\x1b[A")
    recalled = shell.wait_for(LINE)
    if b"^[" in recalled:
        return shell.fail("the arrow was echoed, not read")
    shell.type(b"\r")
    shell.wait_for(b"file: " + shell.settings)
    shell.wait_for_prompt()
    shell.type(b"quit\r")
    status = shell.close()
    if status != 0:
        return shell.fail("quit ended with %d" % status)
    print("line editing: Up brought back %r and Enter ran it again" % LINE.decode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
