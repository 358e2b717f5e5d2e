#!/usr/bin/env python3
"""korvent in a real X terminal under Xvfb, driven by xdotool as a user would drive it.

usage: terminals.py TERMINAL KORVENT KORVENT_NODES DATA_DIR SAMPLE_LIST

TERMINAL is kitty (speaks the keyboard protocol) or xterm (does not). Three runs, each waiting
for states (korvent's terminal in key or line mode, a file written), never for fixed sleeps
alone:
  1. keys and a click tick commands, F10 runs the link program, Esc ends korvent: in kitty at
     once although ESCDELAY asks for a minute, in xterm after the usual wait; afterwards the
     terminal has its modes back (keyboard flags 0, mouse and paste reporting off).
  2. Ctrl-C ends korvent by SIGINT with the terminal as it was.
  3. Ctrl-Z stops it with the terminal in line mode, fg brings it back, keys work again.
Exits 77 (skipped) with the reason when the terminal or the display server is missing.
"""

import contextlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import termios
import time

SKIP = 77

# Asks the terminal for its keyboard flags and the paste and mouse modes, and notes the answers.
PROBE = r"""
import os, select, sys, termios, time, tty
fd = os.open('/dev/tty', os.O_RDWR)
saved = termios.tcgetattr(fd)
tty.setraw(fd)
os.write(fd, b'\x1b[?u\x1b[?1000$p\x1b[?2004$p\x1b[c')
data = b''
end = time.time() + 3
while time.time() < end and not data.endswith(b'c'):
    if select.select([fd], [], [], 0.2)[0]:
        data += os.read(fd, 256)
termios.tcsetattr(fd, termios.TCSANOW, saved)
open(sys.argv[1], 'w').write(data.decode('latin-1'))
"""


class Failure(Exception):
    pass


def wait(what, predicate, timeout=15.0):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return
        time.sleep(0.05)
    raise Failure("never happened: " + what)


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


class Display:
    """An Xvfb server on a display number it picks itself, once it accepts connections."""

    def __init__(self):
        reading, writing = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writing), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(writing,))
        os.close(writing)
        # Xvfb writes the number when it is ready; an end of file means it gave up.
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(reading, 16)
            if not chunk:
                break
            number += chunk
        os.close(reading)
        if not number.strip().isdigit():
            self.close()
            raise Failure("no display server started")
        self.name = ":" + number.strip().decode()
        path = "/tmp/.X11-unix/X" + number.strip().decode()

        def accepts():
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                try:
                    probe.connect(path)
                    return True
                except OSError:
                    return False
        try:
            wait("the display server accepting connections", accepts, 20)
        except Failure:
            self.close()
            raise

    def close(self):
        if self.process:
            self.process.terminate()
            self.process.wait()


class Terminal:
    """One terminal window running a shell command line, and the keys and clicks sent to it."""

    def __init__(self, kind, display, command, env, work, cols=80, rows=25):
        self.kind = kind
        self.env = dict(env, DISPLAY=display.name)
        self.socket = os.path.join(work, "kitty.sock")
        if kind == "kitty":
            argv = ["kitty", "--config", "NONE", "-o", "allow_remote_control=yes",
                    "--listen-on", "unix:" + self.socket, "-o", f"initial_window_width={cols}c",
                    "-o", f"initial_window_height={rows}c", "-o", "remember_window_size=no",
                    "-o", "window_padding_width=0", "-o", "enable_audio_bell=no",
                    "--class", "korvent-test"]
            self.border = 0
            self.env["LIBGL_ALWAYS_SOFTWARE"] = "1"  # Mesa's software renderer
        else:
            # Alt as ESC and the key, as README tells xterm's users to set it for Alt+0 and Alt+1
            # (by default xterm sends Alt+0 as the character 0xB0).
            argv = ["xterm", "-geometry", f"{cols}x{rows}+0+0", "-u8", "-class", "korvent-test",
                    "-xrm", "*internalBorder: 2", "-xrm", "*metaSendsEscape: true"]
            self.border = 2
        if kind == "xterm":
            argv.append("-e")
        self.log = os.path.join(work, kind + ".log")
        self.window = None

        def found():
            if self.process.poll() is not None:
                return True  # it gave up; tried again below
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "korvent-test"],
                                 env=self.env, capture_output=True, text=True).stdout.split()
            self.window = out[-1] if out else None
            return self.window is not None
        # A terminal started on a fresh system has been seen to give up on the display at once,
        # and to come up on the next try: three tries, each until its window shows or it ends.
        for _ in range(3):
            with open(self.log, "w") as log:
                self.process = subprocess.Popen(argv + ["sh", "-c", command], env=self.env,
                                                stdout=log, stderr=subprocess.STDOUT)
            wait(kind + " window shown or its end", found, 60)
            if self.window is not None:
                break
        if self.window is None:
            raise Failure(f"{kind} showed no window; it said: {read(self.log)[-2000:]}")
        run("xdotool", "windowmove", self.window, "0", "0", env=self.env)
        run("xdotool", "windowfocus", self.window, env=self.env)
        geometry = run("xdotool", "getwindowgeometry", "--shell", self.window, env=self.env)
        size = dict(line.split("=") for line in geometry.split())
        self.cell_w = (int(size["WIDTH"]) - 2 * self.border) / cols
        self.cell_h = (int(size["HEIGHT"]) - 2 * self.border) / rows

    def focus(self):
        """Gives the window the keyboard and waits until the server says it has it."""
        def focused():
            run("xdotool", "windowfocus", self.window, env=self.env)
            return run("xdotool", "getwindowfocus", env=self.env).strip() == self.window
        wait("the window focused", focused, 10)

    def ready(self):
        """Waits until the terminal shows korvent's screen, where it can tell (kitty)."""
        if self.kind == "kitty":
            wait("korvent's screen shown", lambda: "KORVENT 1.0" in (self.text() or ""))

    def key(self, *names):
        self.focus()
        run("xdotool", "key", "--delay", "60", *names, env=self.env)

    def type(self, text):
        self.focus()
        run("xdotool", "type", "--delay", "40", text, env=self.env)

    def click(self, col, row):
        """A click on the cell at col, row (from 1); the pointer moves there first."""
        x = int(self.border + (col - 0.5) * self.cell_w)
        y = int(self.border + (row - 0.5) * self.cell_h)
        # --sync: on only once the pointer is there, so the click lands on the cell
        run("xdotool", "mousemove", "--sync", str(x), str(y), env=self.env)
        run("xdotool", "click", "1", env=self.env)

    def text(self):
        """The screen's text, where the terminal can tell it (kitty), else None."""
        if self.kind != "kitty":
            return None
        return subprocess.run(["kitty", "@", "--to", "unix:" + self.socket, "get-text"],
                              env=self.env, capture_output=True, text=True).stdout

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


@contextlib.contextmanager
def opened(term):
    """The terminal for one scenario: closed at its end, its screen added to a failure where
    the terminal can tell it."""
    try:
        yield term
    except Failure as failure:
        text = term.text()
        raise Failure(f"{failure}\n--- screen ---\n{text}" if text else str(failure)) from None
    finally:
        term.close()


def korvent_pid(mail):
    """The korvent running on this mail directory (other tests may run korvent meanwhile)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            comm = read(f"/proc/{entry}/comm").strip()
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if comm == "korvent" and f"DAVRO={mail}".encode() in environ:
            return int(entry)
    return None


def key_mode(pid):
    """True when korvent's terminal is in key mode (no ICANON), False in line mode."""
    try:
        fd = os.open(os.readlink(f"/proc/{pid}/fd/0"), os.O_RDONLY | os.O_NOCTTY)
    except OSError:
        return None
    try:
        return not termios.tcgetattr(fd)[3] & termios.ICANON
    finally:
        os.close(fd)


def stopped(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "T"
    except OSError:
        return False


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


class Run:
    """The paths of one scenario and the command line that runs korvent in it."""

    def __init__(self, work, name, korvent, mail, escdelay=None):
        self.dir = os.path.join(work, name)
        os.makedirs(self.dir)
        self.mail = mail
        delay = f"ESCDELAY={escdelay} " if escdelay else ""
        # The shell outlives a Ctrl-C that the driver sends to the whole foreground group.
        self.line = (f"trap : INT; stty -g > {self.dir}/before; DAVRO={mail} {delay}{korvent}; "
                     f"echo $? > {self.dir}/status; stty -g > {self.dir}/after; "
                     f"python3 {work}/probe.py {self.dir}/replies; touch {self.dir}/done")

    def file(self, name):
        return read(os.path.join(self.dir, name))

    def wait_key_mode(self):
        holder = {}

        def ready():
            holder["pid"] = korvent_pid(self.mail)
            return holder["pid"] and key_mode(holder["pid"])
        wait("korvent in key mode", ready)
        return holder["pid"]

    def check_handed_back(self, kind):
        wait("korvent's end and the probe", lambda: os.path.exists(os.path.join(self.dir, "done")))
        if self.file("before") != self.file("after"):
            raise Failure("terminal attributes changed: " + self.file("before") + self.file("after"))
        replies = self.file("replies")
        if kind == "kitty" and "\x1b[?0u" not in replies:
            raise Failure("keyboard flags left pushed: " + repr(replies))
        for mode in ("1000", "2004"):  # 2: reset
            if f"\x1b[?{mode};2$y" not in replies:
                raise Failure(f"mode {mode} not reported off: " + repr(replies))


def link_call(mail):
    """The link program's arguments, once it has been run."""
    wait("the link program's call", lambda: read(os.path.join(mail, "calls.txt")))
    return read(os.path.join(mail, "calls.txt")).split()


def end_by_esc(kind, term, r, pid):
    """Esc once korvent is back from the link program, then the terminal as it was before."""
    # Keys typed while the link program runs are dropped: wait for key mode again.
    wait("key mode after the link program", lambda: key_mode(pid))
    term.key("Escape")
    wait("korvent ended by Esc", lambda: r.file("status"), 10)
    if r.file("status").strip() != "0":
        raise Failure("exit status " + r.file("status"))
    r.check_handed_back(kind)


def scenario_keys(kind, display, work, korvent, mail, env):
    # In kitty Esc must end korvent at once although the Esc wait asks for a minute.
    r = Run(work, "keys", korvent, mail, escdelay=60000 if kind == "kitty" else None)
    with opened(Terminal(kind, display, r.line, env, r.dir)) as term:
        pid = r.wait_key_mode()
        term.ready()
        term.type("m")
        term.key("Return", "ctrl+l")  # the menu; Ctrl-L ticks %SLIST
        term.click(10, 10)  # the %INFO line
        term.key("F10")
        call = link_call(mail)
        if "/i" not in call or "/sl" not in call:
            raise Failure("the click or Ctrl-L ticked nothing: " + " ".join(call))
        end_by_esc(kind, term, r, pid)


def scenario_centred(kind, display, work, korvent, mail, env):
    # A window of 120x40 shows the screen 20 columns and 7 rows in: clicks land on what they
    # are made on, and Alt+0 runs the link program as F10 does.
    r = Run(work, "centred", korvent, mail)
    with opened(Terminal(kind, display, r.line, env, r.dir, cols=120, rows=40)) as term:
        pid = r.wait_key_mode()
        term.ready()
        if term.text() is not None:
            lines = term.text().split("\n")
            if len(lines) < 9 or lines[8][21:22] != "\u2554":
                raise Failure("the frame's corner is not at row 9, column 22")
        term.type("m")
        term.key("Return")  # the menu
        term.click(30, 17)  # the %INFO line
        term.key("alt+0")
        if "/i" not in link_call(mail):
            raise Failure("the click ticked nothing: " + read(os.path.join(mail, "calls.txt")))
        end_by_esc(kind, term, r, pid)


def scenario_ctrl_c(kind, display, work, korvent, mail, env):
    r = Run(work, "ctrl-c", korvent, mail)
    with opened(Terminal(kind, display, r.line, env, r.dir)) as term:
        r.wait_key_mode()
        term.key("ctrl+c")
        wait("korvent ended by Ctrl-C", lambda: r.file("status"), 10)
        if r.file("status").strip() != "130":
            raise Failure("not ended by SIGINT: status " + r.file("status"))
        r.check_handed_back(kind)


def scenario_ctrl_z(kind, display, work, korvent, mail, env):
    r = Run(work, "ctrl-z", korvent, mail)
    # An interactive shell for job control; korvent's command line is typed into it.
    with opened(Terminal(kind, display, "exec bash --norc --noprofile -i", env, r.dir)) as term:
        term.type(f"DAVRO={mail} {korvent}\n")
        pid = r.wait_key_mode()
        term.key("ctrl+z")
        wait("korvent stopped", lambda: stopped(pid))
        if term.text() is not None:
            wait("the shell's job notice", lambda: "Stopped" in term.text())
        term.type("fg\n")
        wait("key mode after fg", lambda: not stopped(pid) and key_mode(pid))
        if term.text() is not None:
            wait("the screen back", lambda: "Stopped" not in term.text()
                 and "KORVENT 1.0" in term.text())
        calls = os.path.join(mail, "calls.txt")
        before = read(calls)
        term.type("m")
        term.key("F10")
        wait("keys arrive after fg", lambda: read(calls) != before)
        wait("key mode after the link program", lambda: key_mode(pid))
        term.key("Escape")
        wait("korvent ended", lambda: korvent_pid(mail) is None)


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    kind, korvent, nodes_tool, data, sample = sys.argv[1:]
    for tool in (kind, "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed", file=sys.stderr)
            return SKIP
    work = tempfile.mkdtemp(prefix=f"korvent-{kind}-")
    with open(os.path.join(work, "probe.py"), "w") as f:
        f.write(PROBE)
    mail = os.path.join(work, "mail")
    os.makedirs(mail)
    with open(sample, "rb") as nodes:
        subprocess.run([nodes_tool, "make", os.path.join(mail, "DAVRO.ND")], stdin=nodes,
                       check=True)
    for name in ("KORVENT.ANS", "KORVENT.HLP"):
        shutil.copy(os.path.join(data, name), mail)
    recorder = os.path.join(mail, "davlnk.exe")
    with open(recorder, "w") as f:
        f.write(f'#!/bin/sh\necho "$*" >> "{mail}/calls.txt"\n')
    os.chmod(recorder, 0o755)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "LANG": "C.UTF-8"}
    try:
        display = Display()
    except Failure as reason:
        print(f"skipped: {reason}", file=sys.stderr)
        return SKIP
    try:
        for scenario in (scenario_keys, scenario_centred, scenario_ctrl_c, scenario_ctrl_z):
            try:
                os.remove(os.path.join(mail, "calls.txt"))
            except FileNotFoundError:
                pass
            scenario(kind, display, work, korvent, mail, env)
            print(f"{kind}: {scenario.__name__} passed")
    except Failure as failure:
        print(f"FAIL ({kind}): {failure}", file=sys.stderr)
        return 1
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
