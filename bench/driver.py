#!/usr/bin/env python3
"""Runs korvent, dialog --checklist and a bare C floor in pseudo terminals of 80x25 and prints
one table of medians. Used by bench/run.sh; timings live here, never in the tests."""
import fcntl, os, pty, re, select, signal, statistics, struct, subprocess, sys, termios, time

RUNS = int(os.environ.get("RUNS", "15"))
# A first frame takes a few milliseconds and the machine's pace wanders by more than the
# target's margin: many short rounds settle the ratio.
FRAME_RUNS = int(os.environ.get("FRAME_RUNS", "150"))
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
        self.answers = answers
        self.answered = not answers
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        # Spawned, not forked: a fork of the interpreter would add its own cost to every start.
        # In a session of its own, the terminal opened there becomes its controlling terminal.
        name = os.ttyname(slave)
        full = list(wrapper) + argv
        self.start = time.perf_counter()
        self.pid = os.posix_spawn(full[0], full, env, setsid=True, file_actions=[
            (os.POSIX_SPAWN_OPEN, 0, name, os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)])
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
            self.answer(data)
        return self.last

    def answer(self, data):
        """Answers the questions among what was read, in their order: a status report after
        each frame, the start-up query once."""
        for question in re.findall(rb"\x1b\[5n|\x1b\[c", data):
            if question == b"\x1b[5n" and self.answers:
                os.write(self.fd, b"\x1b[0n")
            elif question == b"\x1b[c" and not self.answered:
                flags = b"\x1b[?0u" if self.protocol else b""
                os.write(self.fd, flags + b"\x1b[>41;379;0c\x1b[?1006;2$y\x1b[?62;22c")
                self.answered = True

    def until_size(self, size, limit=60.0):
        """Reads until size bytes have come; returns the time of the last byte."""
        deadline = time.perf_counter() + limit
        while len(self.out) < size:
            if time.perf_counter() > deadline:
                raise SystemExit(f"{self.argv[0]}: wrote {len(self.out)} of {size} bytes")
            self.quiet(5, limit=0.05)
        return self.last

    def end(self):
        """Ends the program without a key (a terminal that never answered makes Esc wait)."""
        os.kill(self.pid, signal.SIGTERM)
        os.waitpid(self.pid, 0)
        os.close(self.fd)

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


def first_screen_and_key(argv, env, runs):
    """Medians over runs starts, each ended by Esc: the start to the first complete screen,
    and to the screen's answer to a z typed as soon as that screen is complete (korvent writes
    its first screen before it puts the nodes in order; the key waits for them)."""
    size = len(capture_frame(argv, env))
    screens, keys = [], []
    for _ in range(runs):
        s = Session(argv, env)
        screens.append(ms(s.until_size(size) - s.start))
        before = len(s.out)
        s.send(b"z")
        s.until(b"ulu", start=before, limit=60.0)  # Zulu, its typed Z in another colour
        keys.append(ms(s.last - s.start))
        s.send(b"\x1b")
        s.wait_gone()
    return statistics.median(screens), statistics.median(keys)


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


def capture_frame(argv, env):
    """korvent's first frame as it writes it, on a terminal that never answers (so nothing
    follows it): the floor writes these very bytes."""
    s = Session(argv, env, answers=False)
    wait_for_title(s)
    s.quiet(300)
    frame = s.out
    s.end()
    return frame


def build_floor(frame, mail):
    header = os.path.join(work, "frame.h")
    digests = subprocess.run([os.path.join(build, "korvent-digest"), os.path.join(mail, "KORVENT.ANS"),
                              os.path.join(mail, "KORVENT.HLP")],
                             check=True, capture_output=True, text=True).stdout.split()[::2]
    with open(header, "w") as out:
        out.write("static const unsigned char kFrame[] = {%s};\n" % ",".join(str(b) for b in frame))
        out.write("enum { kFrameSize = %d };\n" % len(frame))
        out.write('static const char kPictureDigest[] = "%s";\n' % digests[0])
        out.write('static const char kHelpDigest[] = "%s";\n' % digests[1])
    floor = os.path.join(work, "floor")
    files_only = os.path.join(work, "floor-files-only")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor.c")
    subprocess.run(["cc", "-O3", "-I", work, "-o", floor, source], check=True)
    subprocess.run(["cc", "-O3", "-DFILES_ONLY", "-I", work, "-o", files_only, source], check=True)
    return floor, files_only


def first_frames(programs, env, size, runs):
    """Start to the last byte of a frame of size bytes, each program in turn, runs times:
    interleaved, and each run starting with the next program, so that the machine's moods and
    a program's place in the round fall on all alike. The times of each program, in order."""
    times = [[] for _ in programs]
    outputs = [b""] * len(programs)
    for run in range(runs):
        for turn in range(len(programs)):
            i = (run + turn) % len(programs)
            argv = programs[i]
            s = Session(argv, env, answers=False)
            times[i].append(ms(s.until_size(size) - s.start))
            outputs[i] = s.out
            s.end()
    if len(set(outputs)) != 1:
        raise SystemExit("the floor's frame is not korvent's")
    return times


def paired_ratio(times, other):
    """The median of the ratios within each round: the programs of a round ran within a few
    milliseconds of each other, so a machine that changes its pace between rounds (a virtual
    machine's neighbours) moves both sides of each ratio alike."""
    return statistics.median(a / b for a, b in zip(times, other))


def write_counts(argv, env, frame_size):
    """write() calls until the first frame is complete, after it (the modes the answers switch
    on), and at exit (from Esc on)."""
    log = os.path.join(work, "writes.log")
    s = Session(argv, env, wrapper=["/usr/bin/strace", "-o", log, "-e", "trace=write", "-e",
                                    "signal=none"])
    s.quiet(500)
    s.send(b"\x1b")
    s.wait_gone()
    sizes = [(line, int(m.group(1))) for line in open(log).read().splitlines()
             if line.startswith("write(1") and (m := re.search(r"= (\d+)$", line))]
    frame, written = 0, 0
    while frame < len(sizes) and written < frame_size:
        written += sizes[frame][1]
        frame += 1
    exit_at = next((i for i, (line, _) in enumerate(sizes) if "[?2004l" in line), len(sizes))
    return frame, exit_at - frame, len(sizes) - exit_at


def keys_side_by_side(sessions, key, undo, runs):
    """One key and its undo in each session in turn, runs times; median ms from the key to the
    last byte of its update, per session."""
    times = [[] for _ in sessions]
    for _ in range(runs):
        for i, s in enumerate(sessions):
            t = s.send(key)
            last = s.quiet(100)
            if last < t:
                raise SystemExit(f"no screen update for the key {key!r}")
            times[i].append(ms(last - t))
            s.send(undo)
            s.quiet(100)
    return [statistics.median(t) for t in times]


def open_sessions(argv, mails, first=b""):
    sessions = []
    for mail in mails:
        s = Session(argv, env_for(mail))
        wait_for_title(s)
        s.quiet(300)
        if first:
            s.send(first)
            s.quiet(100)
        sessions.append(s)
    return sessions


def close_sessions(sessions):
    for s in sessions:
        s.end()


def main():
    small = os.path.join(work, "mail-512")
    large = os.path.join(work, "mail-100000")
    huge = os.path.join(work, "mail-1000000")
    korvent_small = ([KORVENT], env_for(small))
    korvent_large = ([KORVENT], env_for(large))
    dialog = (DIALOG, env_for(small))

    frame = capture_frame(*korvent_small)
    floor, files_only = build_floor(frame, small)
    k_firsts, f_firsts, bare_firsts = first_frames([[KORVENT], [floor], [files_only]],
                                                   env_for(small), len(frame), FRAME_RUNS)
    k_first, f_first, bare_first = (statistics.median(t) for t in (k_firsts, f_firsts, bare_firsts))
    k_shared_firsts, _ = first_frames([[KORVENT_SHARED], [floor]], env_for(small), len(frame),
                                      max(3, RUNS // 3))
    k_shared_first = statistics.median(k_shared_firsts)
    start_writes, answer_writes, exit_writes = write_counts(*korvent_small, len(frame))
    mails = [small, large, huge]
    sessions = open_sessions([KORVENT], mails)
    name_keys = keys_side_by_side(sessions, b"z", b"\x7f", RUNS)
    close_sessions(sessions)
    sessions = open_sessions([KORVENT], mails, first=b"\x1b[B")  # Down: the address field
    address_keys = keys_side_by_side(sessions, b"3", b"\x7f", RUNS)
    close_sessions(sessions)
    k_rss_huge = peak_rss_kb([KORVENT], env_for(huge))
    huge_file = os.path.join(huge, "DAVRO.ND")
    sort_time, _ = run_time_and_rss([os.path.join(work, "sortfloor"), huge_file])
    _, names_rss = run_time_and_rss([os.path.join(work, "namesfloor"), huge_file])
    k_first_huge, k_key_huge = first_screen_and_key([KORVENT], env_for(huge), max(3, RUNS // 3))
    _, f_firsts_huge = first_frames([[KORVENT], [floor]], env_for(huge), len(frame),
                                    max(3, RUNS // 3))
    f_first_huge = statistics.median(f_firsts_huge)

    k_protocol_first, k_protocol_gone = startup_and_exit(*korvent_small, end_key=b"\x1b[27u",
                                                         protocol=True)
    _, k_gone = startup_and_exit(*korvent_small)
    k_hang_up = hang_up_to_gone(*korvent_small)
    k_gone_after_loan = esc_after_early_loan(*korvent_small)
    d_first, d_gone = startup_and_exit(*dialog)
    d_key = keystroke(*dialog, b"\x1bOB", b"\x1bOA")
    k_writes, k_bytes = writes_per_key(*korvent_small, b"z", b"\x7f")
    d_writes, d_bytes = writes_per_key(*dialog, b"\x1bOB", b"\x1bOA")
    k_rss = peak_rss_kb(*korvent_small)
    k_rss_large = peak_rss_kb(*korvent_large)
    k_rss_keys = peak_rss_kb(*korvent_small, play=page_through_help)
    d_rss = peak_rss_kb(*dialog)

    def ratio(a, b):
        return f"{a / b:.2f} x"

    key_512 = max(name_keys[0], address_keys[0])
    rows = [
        (f"first complete frame, 512 nodes (ms, {FRAME_RUNS} rounds, ratio the median of the "
         "rounds'; floor: locale, files, digests, frame)", f"{k_first:.2f}", "-", f"{f_first:.2f}",
         f"{paired_ratio(k_firsts, f_firsts):.3f} x; target <= 1.10 x"),
        ("the same against a floor of files and frame only (ms)", f"{k_first:.2f}", "-",
         f"{bare_first:.2f}", f"{paired_ratio(k_firsts, bare_firsts):.3f} x"),
        ("the same with the shared C++ runtime (ms)", f"{k_shared_first:.2f}", "-", "-",
         "static runtime kept while this is higher"),
        ("writes until the first frame is complete", str(start_writes), "-", "1", "1"),
        ("writes after it, once the answers are in", str(answer_writes), "-", "-", "1"),
        ("writes at exit (Esc)", str(exit_writes), "-", "-", "1"),
        ("typed z in the name field (ms): 512 / 100,000 / 1,000,000 nodes",
         " / ".join(f"{t:.2f}" for t in name_keys), f"{d_key:.2f} (Down)", "-",
         f"1,000,000: {ratio(name_keys[2], key_512)} the 512-node key; target <= 2 x"),
        ("typed 3 in the address field (ms): 512 / 100,000 / 1,000,000 nodes",
         " / ".join(f"{t:.2f}" for t in address_keys), "-", "-",
         f"1,000,000: {ratio(address_keys[2], key_512)} the 512-node key; target <= 2 x"),
        ("peak resident memory, 1,000,000 nodes (KiB; floor: each name and a 32-bit index)",
         str(k_rss_huge), "-", str(names_rss),
         f"{ratio(k_rss_huge, names_rss)}; target <= 1.5 x"),
        ("first screen, 1,000,000 nodes (ms; floor: the start-up floor on the same file)",
         f"{k_first_huge:.0f}", "-", f"{f_first_huge:.0f}", f"{ratio(k_first_huge, f_first_huge)}"),
        ("z typed as that screen is complete, answered (ms from the start; floor: read, both "
         "sorts)", f"{k_key_huge:.0f}", "-", f"{sort_time:.0f}",
         f"{ratio(k_key_huge, sort_time)}; target <= 1.1 x"),
        ("first screen, 512 nodes, the terminal answering the keyboard query (ms)",
         f"{k_protocol_first:.1f}", f"{d_first:.1f}", "-", "as without: the query never waits"),
        ("Esc pressed to process gone (ms)", f"{k_gone:.1f}", f"{d_gone:.1f}", "-",
         "<= Esc wait 50 + 5 = 55"),
        ("the same after F10 in the first second, the terminal never answering (ms)",
         f"{k_gone_after_loan:.1f}", "-", "-", "<= Esc wait 50 + 5 = 55"),
        ("the same where the terminal speaks the keyboard protocol (ms)",
         f"{k_protocol_gone:.2f}", "- (no protocol)", "-", "< 5"),
        ("terminal hung up to process gone (ms)", f"{k_hang_up:.1f}", "-", "-", "< 1000"),
        ("write() calls per keystroke", f"{k_writes:.2f}", f"{d_writes:.2f}", "-", "1"),
        ("bytes written per keystroke", f"{k_bytes:.0f}", f"{d_bytes:.0f}", "-", "-"),
        ("peak resident memory, 512 nodes (KiB)", str(k_rss), str(d_rss), "-", "< 4096"),
        ("peak resident memory, 100,000 nodes (KiB)", str(k_rss_large), "-", "-", "-"),
        ("peak resident memory after 20,000 keys in the help, 512 nodes (KiB)", str(k_rss_keys),
         "-", "-", f"<= start + 256 = {k_rss + 256}"),
    ]
    header = ("measure (median of %d runs, interleaved where two are compared)" % RUNS,
              "korvent", "dialog --checklist", "C floor", "target")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")

main()
