#!/usr/bin/env python3
"""Runs korvent, dialog --checklist and a bare C floor in pseudo terminals of 80x25 and prints
one table of medians. Used by bench/run.sh; timings live here, never in the tests."""
import fcntl, os, pty, re, select, signal, statistics, struct, subprocess, sys, termios, time

RUNS = int(os.environ.get("RUNS", "15"))
build, work = sys.argv[1], sys.argv[2]
KORVENT = os.path.join(build, "korvent")
KORVENT_SHARED = os.path.join(build, "shared", "korvent")
ITEMS = ["%INFO", "%LIST", "%AVAIL", "%QUERY", "%UNLINKED", "%GLIST", "%STATS", "%SLIST",
         "%SQUERY", "%SUNLINKED", "%LINKCHECK", "%HELP", "%PAUSE", "%UNPAUSE"]
DIALOG = ["/usr/bin/dialog", "--checklist", "Befehle", "25", "80", "16"]
for i, item in enumerate(ITEMS):
    DIALOG += [str(i + 1), item, "off"]


class Session:
    """One program in a pty; reads everything it writes, with the time of the last byte."""

    def __init__(self, argv, env, wrapper=(), protocol=False, answers=True):
        self.argv = argv
        # Answer korvent's query as a real terminal does at once: as xterm (no keyboard flags),
        # or as a terminal that speaks the keyboard protocol (its flags first); or, as some
        # serial consoles, never.
        self.protocol = protocol
        self.answered = not answers
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.start = time.perf_counter()
        self.pid = os.fork()
        if self.pid == 0:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.close(master)
            full = list(wrapper) + argv
            os.execve(full[0], full, env)
        os.close(slave)
        self.fd = master
        self.out = b""
        self.last = self.start

    def quiet(self, ms, limit=10.0):
        """Reads until nothing came for ms milliseconds; returns the time of the last byte."""
        deadline = time.perf_counter() + limit
        while time.perf_counter() < deadline:
            r, _, _ = select.select([self.fd], [], [], ms / 1000)
            if not r:
                return self.last
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return self.last
            if not data:
                return self.last
            self.out += data
            self.last = time.perf_counter()
            if not self.answered and b"\x1b[c" in self.out:
                flags = b"\x1b[?0u" if self.protocol else b""
                os.write(self.fd, flags + b"\x1b[>41;379;0c\x1b[?1006;2$y\x1b[?62;22c")
                self.answered = True
        return self.last

    def until(self, text, start=0, limit=10.0):
        """Reads until the output from start holds text."""
        deadline = time.perf_counter() + limit
        while text not in self.out[start:]:
            if time.perf_counter() > deadline:
                raise SystemExit(f"{self.argv[0]}: never wrote {text!r}")
            self.quiet(5, limit=0.05)

    def send(self, data):
        t = time.perf_counter()
        os.write(self.fd, data)
        return t

    def wait_gone(self):
        while True:
            r, _, _ = select.select([self.fd], [], [], 0.0005)
            if r:
                try:
                    os.read(self.fd, 65536)
                except OSError:
                    pass
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                t = time.perf_counter()
                os.close(self.fd)
                return t


def env_for(davro):
    return {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LC_ALL": "C.UTF-8", "ESCDELAY": "50",
            "DAVRO": davro}


def ms(x):
    return x * 1000


def startup_and_exit(argv, env, end_key=b"\x1b", protocol=False):
    first, gone = [], []
    for _ in range(RUNS):
        s = Session(argv, env, protocol=protocol)
        screen_done = s.quiet(300)
        if protocol and b"\x1b[>1u" not in s.out:
            raise SystemExit(f"{argv[0]}: no keyboard flag pushed")
        first.append(ms(screen_done - s.start))
        t = s.send(end_key)
        gone.append(ms(s.wait_gone() - t))
    return statistics.median(first), statistics.median(gone)


def esc_after_early_loan(argv, env):
    """Esc to gone after the link program ran in the first second on a terminal that never
    answers: the answers given up at the loan must not keep the long wait on a lone Esc."""
    gone = []
    for _ in range(RUNS):
        s = Session(argv, env, answers=False)
        s.quiet(100)
        s.send(b"z")
        s.quiet(30)
        before_run = len(s.out)
        s.send(b"\x1b[21~")  # F10: the stand-in shows its command line and waits for Enter
        s.until(b"Weiter mit Enter", before_run)
        after_run = len(s.out)
        s.send(b"\r")
        s.until(b"\x1b[?2004h", after_run)  # korvent has the terminal again
        t = s.send(b"\x1b")
        gone.append(ms(s.wait_gone() - t))
    return statistics.median(gone)


def hang_up_to_gone(argv, env):
    times = []
    for _ in range(RUNS):
        s = Session(argv, env)
        s.quiet(300)
        t = time.perf_counter()
        os.close(s.fd)  # the last end of the terminal: the kernel hangs it up
        os.waitpid(s.pid, 0)
        times.append(ms(time.perf_counter() - t))
    return statistics.median(times)


def keystroke(argv, env, key, undo):
    times = []
    s = Session(argv, env)
    s.quiet(300)
    for _ in range(RUNS):
        t = s.send(key)
        last = s.quiet(100)
        if last < t:
            raise SystemExit(f"{argv[0]}: no screen update for the key {key!r}")
        times.append(ms(last - t))
        if undo:
            s.send(undo)
            s.quiet(100)
    s.send(b"\x1b")
    s.wait_gone()
    return statistics.median(times)


def writes_per_key(argv, env, key, undo, keys=10):
    log = os.path.join(work, "strace.log")
    s = Session(argv, env, wrapper=["/usr/bin/strace", "-o", log, "-e", "trace=write", "-e",
                                    "signal=none"])
    s.quiet(500)
    before = open(log).read().count("write(1")
    for _ in range(keys):
        s.send(key)
        s.quiet(100)
        if undo:
            s.send(undo)
            s.quiet(100)
    lines = [l for l in open(log).read().splitlines() if l.startswith("write(1")]
    s.send(b"\x1b")
    s.wait_gone()
    pressed = keys * (2 if undo else 1)
    after = lines[before:]
    total = sum(int(m.group(1)) for l in after if (m := re.search(r"= (\d+)$", l)))
    return len(after) / pressed, total / pressed


def page_through_help(s, keys=20000):
    """Opens the help window and pages back and forth keys times."""
    s.send(b"\x1bOP")  # F1
    s.quiet(100)
    # A few keys at a time, reading between them, so neither side's buffer ever fills.
    for _ in range(keys // 20):
        s.send(b"\x1b[6~\x1b[5~" * 10)
        s.quiet(5)
    s.send(b"\x1b")  # out of the help; the Esc below ends the program
    s.quiet(200)


def run_time_and_rss(argv):
    """Median wall time (ms) of a program that runs to its end, and its peak memory (KiB)."""
    times = []
    for _ in range(max(3, RUNS // 3)):
        t = time.perf_counter()
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
        times.append(ms(time.perf_counter() - t))
    log = os.path.join(work, "time.log")
    subprocess.run(["/usr/bin/time", "-v", "-o", log] + argv, check=True, stdout=subprocess.DEVNULL)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(log).read())
    return statistics.median(times), int(m.group(1))


def wait_for_title(s, limit=60.0):
    """Loading a large node file takes longer than any quiet spell: wait for korvent's title
    (other programs have none and go on at once)."""
    if "korvent" not in os.path.basename(s.argv[0]):
        return
    deadline = time.perf_counter() + limit
    while b"KORVENT 1.0" not in s.out and time.perf_counter() < deadline:
        s.quiet(1000, limit=limit)


def first_screen(argv, env, runs):
    """Median time to the first complete screen over runs starts, each ended by Esc."""
    times = []
    for _ in range(runs):
        s = Session(argv, env)
        wait_for_title(s)
        times.append(ms(s.quiet(300) - s.start))
        s.send(b"\x1b")
        s.wait_gone()
    return statistics.median(times)


def peak_rss_kb(argv, env, play=None):
    """Peak memory of a start, whatever play(session) does, and an Esc."""
    log = os.path.join(work, "time.log")
    s = Session(argv, env, wrapper=["/usr/bin/time", "-v", "-o", log])
    wait_for_title(s)
    s.quiet(300)
    if play:
        play(s)
    s.send(b"\x1b")
    s.wait_gone()
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(log).read())
    return int(m.group(1))


def main():
    small = os.path.join(work, "mail-512")
    large = os.path.join(work, "mail-100000")
    huge = os.path.join(work, "mail-1000000")
    floor = os.path.join(work, "floor")
    korvent_small = ([KORVENT], env_for(small))
    korvent_large = ([KORVENT], env_for(large))
    dialog = (DIALOG, env_for(small))
    floor_run = ([floor], env_for(small))

    rows = []
    k_first, k_gone = startup_and_exit(*korvent_small)
    k_shared_first, _ = startup_and_exit([KORVENT_SHARED], env_for(small))
    k_protocol_first, k_protocol_gone = startup_and_exit(*korvent_small, end_key=b"\x1b[27u",
                                                         protocol=True)
    k_hang_up = hang_up_to_gone(*korvent_small)
    k_gone_after_loan = esc_after_early_loan(*korvent_small)
    d_first, d_gone = startup_and_exit(*dialog)
    f_first, _ = startup_and_exit(*floor_run, end_key=b"x")
    k_key = keystroke(*korvent_small, b"z", b"\x7f")
    k_key_large = keystroke(*korvent_large, b"z", b"\x7f")
    # dialog switches the terminal to application cursor keys, so Down arrives as SS3 B.
    d_key = keystroke(*dialog, b"\x1bOB", b"\x1bOA")
    k_writes, k_bytes = writes_per_key(*korvent_small, b"z", b"\x7f")
    d_writes, d_bytes = writes_per_key(*dialog, b"\x1bOB", b"\x1bOA")
    k_rss = peak_rss_kb(*korvent_small)
    k_rss_large = peak_rss_kb(*korvent_large)
    k_rss_keys = peak_rss_kb(*korvent_small, play=page_through_help)
    d_rss = peak_rss_kb(*dialog)
    f_rss = peak_rss_kb(*floor_run)
    k_first_huge = first_screen([KORVENT], env_for(huge), max(3, RUNS // 3))
    k_rss_huge = peak_rss_kb([KORVENT], env_for(huge))
    sort_time, sort_rss = run_time_and_rss([os.path.join(work, "sortfloor"),
                                            os.path.join(huge, "DAVRO.ND")])

    rows = [
        ("start-up to first complete screen, 512 nodes (ms)", f"{k_first:.1f}", f"{d_first:.1f}",
         f"{f_first:.1f}", f"<= 1.3 x floor = {1.3 * f_first:.1f}"),
        ("the same with the shared C++ runtime (ms)", f"{k_shared_first:.1f}", "-", "-",
         "static runtime kept while this is higher"),
        ("the same, the terminal answering the keyboard query (ms)", f"{k_protocol_first:.1f}",
         "-", "-", "as without: the query never waits"),
        ("Esc pressed to process gone (ms)", f"{k_gone:.1f}", f"{d_gone:.1f}", "-",
         "<= Esc wait 50 + 5 = 55"),
        ("the same after F10 in the first second, the terminal never answering (ms)",
         f"{k_gone_after_loan:.1f}", "-", "-", "<= Esc wait 50 + 5 = 55"),
        ("the same where the terminal speaks the keyboard protocol (ms)",
         f"{k_protocol_gone:.2f}", "- (no protocol)", "-", "< 5"),
        ("Esc to exit: legacy wait and dialog, against the protocol", "1 : "
         f"{k_gone / k_protocol_gone:.0f} (legacy)", f"{d_gone / k_protocol_gone:.0f}", "-", "-"),
        ("terminal hung up to process gone (ms)", f"{k_hang_up:.1f}", "-", "-", "< 1000"),
        ("typed key to last byte of update, 512 nodes (ms)", f"{k_key:.2f}", f"{d_key:.2f} (Down)",
         "-", "< 1"),
        ("typed key to last byte of update, 100,000 nodes (ms)", f"{k_key_large:.2f}", "-", "-",
         "< 20"),
        ("write() calls per keystroke", f"{k_writes:.2f}", f"{d_writes:.2f}", "-", "1"),
        ("bytes written per keystroke", f"{k_bytes:.0f}", f"{d_bytes:.0f}", "-", "-"),
        ("peak resident memory, 512 nodes (KiB)", str(k_rss), str(d_rss), str(f_rss), "< 4096"),
        ("peak resident memory, 100,000 nodes (KiB)", str(k_rss_large), "-", "-", "-"),
        ("peak resident memory after 20,000 keys in the help, 512 nodes (KiB)", str(k_rss_keys),
         "-", "-", f"<= start + 256 = {k_rss + 256}"),
        ("first screen, 1,000,000 nodes (ms; C floor: read and qsort the names)",
         f"{k_first_huge:.0f}", "-", f"{sort_time:.0f}", f"<= 1.5 x floor = {1.5 * sort_time:.0f}"),
        ("peak resident memory, 1,000,000 nodes (KiB)", str(k_rss_huge), "-", str(sort_rss),
         "<= 134144 (131 MB, the build before)"),
    ]
    header = ("measure (median of %d runs)" % RUNS, "korvent", "dialog --checklist", "C floor",
              "target")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")


main()
