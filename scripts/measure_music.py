#!/usr/bin/python3
"""Measures the show's soundtrack as the capture tool records it.

Runs the whole show with music on the virtual host (Escape late enough that
module 3 can finish on its own), finds where each module starts from the
short silence the show leaves between them, and prints, with its aim:

- the level of the last 50 ms before modules 1 and 2 are stopped;
- the share of each module's power that is kick and snare (the show run a
  second time on a copy of the data set in which every other sample is
  silent, so fades and timing are the show's own);
- integrated loudness and true peak (ffmpeg's ebur128) of the whole
  soundtrack and of each module's stretch, and clipped samples;
- how bright each module is: its share of the power above 1.5 kHz and
  below 125 Hz, and its spectral centroid;
- how evenly module 1 keeps time (tempo changes off a bar's first row, bars
  whose rows differ, the largest step between neighbouring bars);
- how long module 3 plays before it falls silent, and its longest quiet
  stretch in that time.

    scripts/measure_music.py [--build build] [--escape SECONDS]

Needs numpy (Debian's python3-numpy) and ffmpeg. Exit status 1 when a
figure misses its aim.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 8000
HEADERS = {1: 117370, 2: 118453, 3: 119536}  # each module's 1083 header bytes in preview.gfx
DRUMS = ("kick", "snare")
HANDOVER = 0.0144  # seconds of silence between one module's stop and the next one's start
STARTS = {2: 60.7, 3: 133.5}  # about where the show starts modules 2 and 3


def load_wav(path):
    with wave.open(path) as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2 or w.getframerate() != RATE:
            sys.exit(f"{path}: expected 16-bit mono at {RATE} Hz")
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)


def capture(build, data, escape):
    tool = os.path.abspath(os.path.join(build, "bin", "preview-capture"))
    fd, path = tempfile.mkstemp(suffix=".wav")
    os.close(fd)
    subprocess.run([tool, "--answer", "y", "--key", f"{escape}:esc", "--audio", path],
                   cwd=data, check=True, stdout=subprocess.DEVNULL)
    try:
        return load_wav(path)
    finally:
        os.unlink(path)


def read_module(data, number):
    with open(os.path.join(data, "preview.gfx"), "rb") as f:
        f.seek(HEADERS[number])
        header = f.read(1083)
    with open(os.path.join(data, f"preview{number}.sfx"), "rb") as f:
        body = f.read()
    return header + body[1083:]


def parse_module(m):
    """Samples (name, offset of its data in the file, length), order list and patterns."""
    song_length = m[950]
    order = list(m[952:952 + song_length])
    count = max(m[952:952 + 128]) + 1
    samples, at = [], 1084 + 1024 * count
    for s in range(31):
        rec = 20 + 30 * s
        name = m[rec:rec + 22].split(b"\0")[0].decode("latin-1")
        length = 2 * int.from_bytes(m[rec + 22:rec + 24], "big")
        samples.append((name, at, length))
        at += length
    patterns = []
    for p in range(count):
        rows = []
        for r in range(64):
            cells = []
            for c in range(4):
                b = m[1084 + p * 1024 + r * 16 + c * 4:][:4]
                cells.append(((b[0] & 0xF0) | (b[2] >> 4), ((b[0] & 0x0F) << 8) | b[1], b[2] & 0x0F, b[3]))
            rows.append(cells)
        patterns.append(rows)
    return samples, order, patterns


def played_rows(order, patterns):
    """Every row as played: (order index, row, speed, bpm, whether this row set speed or tempo)."""
    speed, bpm = 6, 125
    out = []
    for i, p in enumerate(order):
        row, loop_start, loop_left = 0, 0, None
        while row < 64:
            cells = patterns[p][row]
            jump, changed = None, False
            for (_, _, fx, param) in cells:
                if fx == 0xF and param:
                    changed = True
                    if param < 32:
                        speed = param
                    else:
                        bpm = param
            for (_, _, fx, param) in cells:
                if fx == 0xE and param >> 4 == 0x6:
                    if param & 0xF == 0:
                        loop_start = row
                    elif loop_left is None:
                        loop_left = param & 0xF
                        jump = loop_start
                    elif loop_left > 1:
                        loop_left -= 1
                        jump = loop_start
                    else:
                        loop_left = None
                if fx == 0xD:
                    jump = 64
            out.append((i, row, speed, bpm, changed))
            row = row + 1 if jump is None else jump
    return out


def row_seconds(speed, bpm):
    return speed * int(RATE * 2.5 / bpm) / RATE  # the player renders whole samples per tick


def tempo_evenness(rows):
    """Rows that change tempo off a bar's first row, bars with rows of two lengths, largest neighbour step."""
    off_bar, uneven, bars = 0, 0, []
    for k in range(0, len(rows), 16):
        bar = rows[k:k + 16]
        lengths = {row_seconds(s, b) for (_, _, s, b, _) in bar}
        uneven += len(lengths) > 1
        off_bar += sum(1 for j, r in enumerate(bar) if r[4] and j > 0)
        bars.append(sum(row_seconds(s, b) for (_, _, s, b, _) in bar) * 16 / len(bar))
    step = max(abs(b / a - 1) for a, b in zip(bars, bars[1:]))
    return off_bar, uneven, step, min(bars), max(bars)


def dbfs(x):
    return 20 * np.log10(max(x, 1e-9) / 32768)


def rms(x):
    return float(np.sqrt(np.mean(x * x))) if len(x) else 0.0


def band_shares(x):
    """Shares of the power above 1500 Hz and below 125 Hz, and the spectral centroid in Hz."""
    power = np.abs(np.fft.rfft(x)) ** 2
    freq = np.fft.rfftfreq(len(x), 1 / RATE)
    total = max(float(np.sum(power)), 1e-9)
    return (float(np.sum(power[freq >= 1500])) / total, float(np.sum(power[freq < 125])) / total,
            float(np.sum(power * freq)) / total)


def ebur128(x):
    """Integrated loudness (LUFS) and true peak (dBTP) by ffmpeg's ebur128 filter."""
    fd, path = tempfile.mkstemp(suffix=".wav")
    os.close(fd)
    try:
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(x.astype("<i2").tobytes())
        out = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true",
                              "-f", "null", "-"], capture_output=True, text=True, check=True).stderr
    finally:
        os.unlink(path)
    summary = out[out.rfind("Summary:"):]
    lufs = float(re.search(r"I:\s+(-?[\d.]+|-inf) LUFS", summary).group(1))
    peak = float(re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1))
    return lufs, peak


def drum_only_data(data, tmp):
    """A copy of the data set whose modules keep only the kick and snare samples' data."""
    for name in os.listdir(data):
        shutil.copy(os.path.join(data, name), tmp)
    for n in (1, 2, 3):
        samples, _, _ = parse_module(read_module(data, n))
        path = os.path.join(tmp, f"preview{n}.sfx")
        body = bytearray(open(path, "rb").read())
        for (name, at, length) in samples:
            if not name.startswith(DRUMS):
                body[at:at + length] = bytes(length)
        open(path, "wb").write(body)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--escape", type=int, default=2300, help="seconds of show before the Escape")
    args = ap.parse_args()
    data = os.path.join(args.build, "data")

    x = capture(args.build, data, args.escape)
    with tempfile.TemporaryDirectory() as tmp:
        drum_only_data(data, tmp)
        drums = capture(args.build, tmp, args.escape)

    # The show stops one module and starts the next after a few ms of silence.
    zero = np.concatenate([[0], (x == 0).astype(np.int8), [0]])
    d = np.diff(zero)
    run_ends = np.where(d == -1)[0]
    starts = {1: 0}
    for n, near in STARTS.items():
        best = run_ends[np.argmin(np.abs(run_ends / RATE - near))]
        if abs(best / RATE - near) > 1:
            sys.exit(f"cannot find where module {n} starts")
        starts[n] = int(best)
    end = int(np.nonzero(x)[0][-1]) + 1
    stop = {1: starts[2] - int(HANDOVER * RATE), 2: starts[3] - int(HANDOVER * RATE)}
    spans = {1: (0, stop[1]), 2: (starts[2], stop[2]), 3: (starts[3], end)}

    table, failures = [], []

    def figure(name, value, text, aim, ok):
        table.append((name, text, aim))
        if not ok:
            failures.append(f"{name}: {text} (aim {aim})")

    for n in (1, 2):
        tail = x[stop[n] - int(0.05 * RATE):stop[n]]
        level, peak = dbfs(rms(tail)), dbfs(float(np.max(np.abs(tail))))
        text = "silent" if peak < -200 else f"{level:.1f} dBFS RMS, peak {peak:.1f} dBFS"
        figure(f"Module {n}: last 50 ms before it stops", level, text, "<= -40 dBFS", level <= -40)
    for n in (1, 2, 3):
        a, b = spans[n]
        share = float(np.sum(drums[a:b] ** 2) / max(np.sum(x[a:b] ** 2), 1))
        figure(f"Module {n}: kick and snare share of the power", share, f"{100 * share:.1f} %", ">= 15 %",
               share >= 0.15)
    whole = x[:end]
    for name, seg in [("Whole soundtrack", whole)] + [(f"Module {n}", x[a:b]) for n, (a, b) in spans.items()]:
        lufs, tp = ebur128(seg)
        figure(f"{name}: integrated loudness", lufs, f"{lufs:.1f} LUFS", "-17 to -14 LUFS", -17 <= lufs <= -14)
        figure(f"{name}: true peak", tp, f"{tp:.1f} dBTP", "<= -1 dBTP", tp <= -1)
    for n, (a, b) in spans.items():
        high, low, centroid = band_shares(x[a:b])
        figure(f"Module {n}: power above 1.5 kHz", high, f"{100 * high:.1f} %", ">= 8 %", high >= 0.08)
        figure(f"Module {n}: power below 125 Hz", low, f"{100 * low:.1f} %", "<= 20 %", low <= 0.20)
        figure(f"Module {n}: spectral centroid", centroid, f"{centroid:.0f} Hz", "(no aim)", True)
    clipped = int(np.sum((whole >= 32767) | (whole <= -32768)))
    figure("Clipped samples", clipped, str(clipped), "0", clipped == 0)

    _, order, patterns = parse_module(read_module(data, 1))
    off_bar, uneven, step, shortest, longest = tempo_evenness(played_rows(order, patterns))
    figure("Module 1: tempo changes off a bar's first row", off_bar, str(off_bar), "0", off_bar == 0)
    figure("Module 1: bars with rows of different lengths", uneven, str(uneven), "0", uneven == 0)
    figure("Module 1: largest step between neighbouring bars", step,
           f"{100 * step:.1f} % (bars {shortest:.2f} to {longest:.2f} s)", "<= 5 %", step <= 0.05)

    m3 = (end - starts[3]) / RATE
    still = end / RATE > args.escape - 1
    figure("Module 3: plays before it falls silent", m3,
           f"{int(m3 // 60)}:{m3 % 60:04.1f}" + (" (still playing at the Escape)" if still else ""),
           ">= 30:00", m3 >= 1800)
    seg = x[starts[3]:min(end, starts[3] + 1800 * RATE)]
    quiet = [dbfs(rms(seg[i:i + RATE // 2])) < -50 for i in range(0, len(seg) - RATE // 2 + 1, RATE // 2)]
    longest_quiet, run = 0, 0
    for q in quiet:
        run = run + 1 if q else 0
        longest_quiet = max(longest_quiet, run)
    figure("Module 3: longest stretch under -50 dBFS in its first 30 minutes", longest_quiet / 2,
           f"{longest_quiet / 2:.1f} s", "< 20 s", longest_quiet / 2 < 20)

    width = max(len(t[0]) for t in table)
    print(f"{'Figure':{width}}  {'Measured':38}  Aim")
    for name, text, aim in table:
        print(f"{name:{width}}  {text:38}  {aim}")
    for f in failures:
        print("MISSED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
