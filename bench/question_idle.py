#!/usr/bin/env python3
"""What `preview` spends while it waits at the music question, against an
idle `sleep` measured over the same seconds: the real program under an Xvfb
of its own, on a terminal of its own (a pty), the question asked and left
unanswered. Once the question is up (and SETTLE seconds more), the CPU time
of every thread of each (the kernel's schedstat, in nanoseconds) and its
wake-ups (context switches) are read, again SECONDS later, and compared; the
X server's CPU over the same seconds is shown beside them.

    bench/question_idle.py [BUILD_DIR] [SECONDS] [ROUNDS]

Defaults: build, 10 seconds, 3 rounds. Over seconds of waiting a `sleep`
takes no CPU at all, so the ratio is 1 when preview takes none either, and
otherwise the difference in % of a core is the figure.
"""
import fcntl, os, shutil, signal, subprocess, sys, tempfile, termios, time

here = os.path.dirname(os.path.abspath(__file__))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build"))
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
settle = float(os.environ.get("SETTLE", "1"))
program = os.path.join(build, "bin", "preview")
if not os.access(program, os.X_OK):
    sys.exit(f"build {program} first")


def account(pid):
    """(CPU ns, context switches) summed over the threads of pid."""
    ns = switches = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended between the listing and the read
    return ns, switches


def start_xvfb(work):
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(r, 1)
        if not c:
            x.kill()
            sys.exit("Xvfb did not start")
        number += c
    os.close(r)
    return x, ":" + number.decode().strip()


def own_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def one_round(n):
    work = tempfile.mkdtemp(prefix="preview-question-")
    xvfb, display = start_xvfb(work)
    p = s = None
    master, slave = os.openpty()
    try:
        for f in os.listdir(os.path.join(build, "data")):
            shutil.copy(os.path.join(build, "data", f), work)
        env = dict(os.environ, DISPLAY=display, TERM="xterm")
        p = subprocess.Popen([program], cwd=work, env=env, stdin=slave, stdout=slave, stderr=slave,
                             preexec_fn=own_terminal)
        os.close(slave)
        seen = b""
        deadline = time.monotonic() + 30
        while b"(Y/N)" not in seen:
            if time.monotonic() > deadline or p.poll() is not None:
                raise SystemExit(f"round {n}: no question from preview: {seen[-200:]!r}")
            seen += os.read(master, 4096)
        s = subprocess.Popen(["sleep", str(int(seconds + settle + 30))])
        time.sleep(settle)
        p0, s0, x0 = account(p.pid), account(s.pid), account(xvfb.pid)
        t0 = time.monotonic()
        # The terminal is read meanwhile, so that nothing the program writes
        # could block it; it should write nothing.
        os.set_blocking(master, False)
        while time.monotonic() - t0 < seconds:
            time.sleep(0.25)
            try:
                seen += os.read(master, 4096)
            except BlockingIOError:
                pass
        p1, s1, x1 = account(p.pid), account(s.pid), account(xvfb.pid)
        wall = time.monotonic() - t0
        if p.poll() is not None:
            raise SystemExit(f"round {n}: preview ended while waiting: {seen[-200:]!r}")
        return [(b[0] - a[0], b[1] - a[1]) for a, b in ((p0, p1), (s0, s1), (x0, x1))], wall
    finally:
        for proc in (p, s):
            if proc and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        os.close(master)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


print(f"machine: {os.cpu_count()} cores, load average {' '.join(open('/proc/loadavg').read().split()[:3])}")
print(f"build: {build}; {seconds:g} s at the question after {settle:g} s, {rounds} rounds")
for n in range(1, rounds + 1):
    ((pn, pw), (sn, sw), (xn, xw)), wall = one_round(n)
    pct = lambda ns: 100.0 * ns / 1e9 / wall
    if sn > 0:
        ratio = f"{pn / sn:.2f}"
    else:
        ratio = "1 (neither took any CPU)" if pn == 0 else "none (sleep took no CPU to divide by)"
    print(f"round {n}: preview {pct(pn):.4f} % of a core ({pn / 1e3:.0f} us, {pw / wall:.1f} wake-ups/s), "
          f"sleep {pct(sn):.4f} % ({sn / 1e3:.0f} us, {sw / wall:.1f} wake-ups/s), "
          f"preview's Xvfb {pct(xn):.4f} % ({xw / wall:.1f} wake-ups/s)")
    print(f"  ratio preview / sleep: {ratio}; preview - sleep: {pct(pn - sn):.4f} % of a core")
