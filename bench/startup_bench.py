#!/usr/bin/env python3
"""Start-up of the real `preview` under Xvfb: time from exec to the music
question on the terminal, and from the answer to the first frame shown.

    bench/startup_bench.py [BUILD_DIR] [RUNS]
"""
import os, shutil, subprocess, sys, tempfile, time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
display = next(n for n in range(200, 260) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    for _ in range(50):
        if os.path.exists(f"/tmp/.X11-unix/X{display}"):
            break
        time.sleep(0.1)
    question, first = [], []
    for _ in range(runs):
        work = tempfile.mkdtemp(prefix="preview-start-")
        for f in os.listdir(os.path.join(build, "data")):
            shutil.copy(os.path.join(build, "data", f), work)
        env = dict(os.environ, DISPLAY=f":{display}", PREVIEW_TIMING_REPORT="1")
        t0 = time.monotonic()
        p = subprocess.Popen([os.path.join(build, "bin", "preview")], cwd=work, env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        seen = b""
        while not seen.endswith(b"(Y/N) ?"):
            c = p.stdout.read(1)
            if not c:
                break
            seen += c
        question.append((time.monotonic() - t0) * 1000)
        p.stdin.write(b"n")
        p.stdin.flush()
        time.sleep(1.0)
        p.terminate()
        _, err = p.communicate()
        for line in err.decode(errors="replace").splitlines():
            if "first frame shown" in line:
                first.append(float(line.split("shown ")[1].split(" ms")[0]))
        shutil.rmtree(work)
    med = lambda v: sorted(v)[len(v) // 2] if v else float("nan")
    print(f"exec to the question: median {med(question):.1f} ms (runs: {', '.join(f'{q:.1f}' for q in question)})")
    print(f"answer to the first frame shown: median {med(first):.1f} ms (runs: {', '.join(f'{q:.1f}' for q in first)})")
finally:
    xvfb.terminate()
