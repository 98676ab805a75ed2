#!/usr/bin/python3
"""Measures the show's soundtrack as the capture tool records it.

Runs the whole show with music on the virtual host (Escape late enough that
module 3 can finish on its own), finds where each module starts from the
short silence the show leaves between them, lays each module's order list
over its stretch of sound (the modules are read back from the data set), and
prints: how long module 3 plays, RMS and peak of the whole soundtrack and of
each module, the share of energy above 1.5 kHz and below 150 Hz per pattern,
and the longest steady tone carried from a pattern into a break.

    scripts/measure_music.py [--build build] [--escape SECONDS] [--wav FILE]

Needs numpy (Debian's python3-numpy). A soundtrack given with --wav must come
from the data set in BUILD/data, whose modules are read for the timing. Exit
status 1 when a figure misses its aim (module 3 under 15 minutes, the whole
soundtrack's RMS outside -20..-16 dBFS, a peak above -1 dBFS, a clipped
sample, under 8 % above 1.5 kHz in a drum pattern, a carried tone of a second
or more).
"""

import argparse
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 8000
HEADERS = {1: 117370, 2: 118453, 3: 119536}  # each module's 1083 header bytes in preview.gfx
DRUM_CHANNEL = 0


def load_wav(path):
    with wave.open(path) as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2 or w.getframerate() != RATE:
            sys.exit(f"{path}: expected 16-bit mono at {RATE} Hz")
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)


def capture(build, escape):
    data = os.path.join(build, "data")
    tool = os.path.abspath(os.path.join(build, "bin", "preview-capture"))
    fd, path = tempfile.mkstemp(suffix=".wav")
    os.close(fd)
    subprocess.run([tool, "--answer", "y", "--key", f"{escape}:esc", "--audio", path],
                   cwd=data, check=True, stdout=subprocess.DEVNULL)
    return path


def read_module(build, number):
    data = os.path.join(build, "data")
    with open(os.path.join(data, "preview.gfx"), "rb") as f:
        f.seek(HEADERS[number])
        header = f.read(1083)
    with open(os.path.join(data, f"preview{number}.sfx"), "rb") as f:
        body = f.read()
    return header + body[1083:]


def parse_module(m):
    """Samples (length, loop length in bytes), order list and patterns as cells."""
    samples = []
    for s in range(31):
        rec = 20 + 30 * s
        length = 2 * int.from_bytes(m[rec + 22:rec + 24], "big")
        loop = 2 * int.from_bytes(m[rec + 28:rec + 30], "big")
        samples.append((length, loop if loop > 2 else 0))
    song_length = m[950]
    order = list(m[952:952 + song_length])
    count = max(m[952:952 + 128]) + 1
    patterns = []
    for p in range(count):
        rows = []
        for r in range(64):
            cells = []
            for c in range(4):
                b = m[1084 + p * 1024 + r * 16 + c * 4:][:4]
                sample = (b[0] & 0xF0) | (b[2] >> 4)
                period = ((b[0] & 0x0F) << 8) | b[1]
                cells.append((sample, period, b[2] & 0x0F, b[3]))
            rows.append(cells)
        patterns.append(rows)
    return samples, order, patterns


def timeline(order, patterns):
    """(start second, order index, pattern) for every pattern played, and the end."""
    speed, bpm, t = 6, 125, 0.0
    out = []
    for i, p in enumerate(order):
        out.append((t, i, p))
        row, loop_start, loop_left = 0, 0, None
        while row < 64:
            cells = patterns[p][row]
            delay, jump = 0, None
            for (_, _, fx, param) in cells:
                if fx == 0xF and param:
                    if param < 32:
                        speed = param
                    else:
                        bpm = param
                elif fx == 0xE and param >> 4 == 0xE:
                    delay = param & 0xF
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
            # The player renders whole samples per tick.
            t += speed * (1 + delay) * int(RATE * 2.5 / bpm) / RATE
            row = row + 1 if jump is None else jump
    return out, t


def has_drums(pattern):
    """A pattern carries drums when its drum channel plays in three of its four bars."""
    bars = {r // 16 for r in range(64) if pattern[r][DRUM_CHANNEL][1]}
    return len(bars) >= 3


def dbfs(x):
    return 20 * np.log10(max(x, 1e-9) / 32768)


def rms(x):
    return float(np.sqrt(np.mean(x * x))) if len(x) else 0.0


def band_shares(x):
    """Shares of energy above 1.5 kHz and below 150 Hz (DC left out)."""
    if len(x) < 256:
        return 0.0, 0.0
    power = np.abs(np.fft.rfft(x)) ** 2
    freq = np.fft.rfftfreq(len(x), 1 / RATE)
    total = power[freq > 20].sum()
    if total <= 0:
        return 0.0, 0.0
    return power[freq > 1500].sum() / total, power[(freq > 20) & (freq < 150)].sum() / total


def carried_tone(x, at):
    """Longest steady tone that crosses the boundary at sample `at` into what follows.

    A tone is a spectral peak (above -50 dBFS, as the spectrogram shows it) in
    the last window wholly before the boundary; it is carried while its bin
    stays within 1.5 dB of its level in the window centred on the boundary. A
    note struck anew at the boundary fills only half of that window, so it
    comes out louder after and does not count.
    """
    n, hop = 2048, 256
    win = np.hanning(n)
    first = max(0, at - n)
    frames = []
    for s in range(first, min(len(x) - n, at + 10 * RATE), hop):
        frames.append(np.abs(np.fft.rfft(x[s:s + n] * win)))
    if len(frames) < 2 * n // hop:
        return 0.0, 0.0
    level = 20 * np.log10(np.maximum(np.array(frames), 1e-9) / (32768 * n / 4))
    before, centred, after = 0, (at - n // 2 - first) // hop, (at - first) // hop
    ref = level[centred]
    b0 = level[before]
    peak = np.zeros_like(ref, dtype=bool)
    peak[1:-1] = (b0[1:-1] > b0[:-2]) & (b0[1:-1] > b0[2:]) & (b0[1:-1] > -50)
    steady = np.abs(level - ref) < 1.5
    best, freq = 0.0, 0.0
    for b in np.nonzero(peak)[0]:
        j = centred
        while j < len(frames) and steady[j, b]:
            j += 1
        if (j - after) * hop / RATE > best:
            best, freq = (j - after) * hop / RATE, b * RATE / n
    return best, freq


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--escape", type=int, default=1250, help="seconds of show before the Escape")
    ap.add_argument("--wav", help="a soundtrack already captured with that Escape")
    args = ap.parse_args()

    path = args.wav or capture(args.build, args.escape)
    try:
        x = load_wav(path)
    finally:
        if not args.wav:
            os.unlink(path)

    # The show stops one module and starts the next with a few ms of silence.
    zero = np.concatenate([[0], (x == 0).astype(np.int8), [0]])
    d = np.diff(zero)
    runs = [(s, e) for s, e in zip(np.where(d == 1)[0], np.where(d == -1)[0]) if e - s >= 0.008 * RATE]
    if len(runs) < 2:
        sys.exit("cannot find where modules 2 and 3 start")
    starts = {1: 0, 2: runs[0][1], 3: runs[1][1]}
    nonzero = np.nonzero(x)[0]
    end = int(nonzero[-1]) + 1
    spans = {1: (0, runs[0][0]), 2: (starts[2], runs[1][0]), 3: (starts[3], end)}

    failures = []
    peak = float(np.max(np.abs(x)))
    clipped = int(np.sum((x >= 32767) | (x <= -32768)))
    print(f"Whole soundtrack to the end of module 3 ({end / RATE:.1f} s): RMS {dbfs(rms(x[:end])):.1f} dBFS, "
          f"peak {dbfs(peak):.1f} dBFS, {clipped} clipped samples")
    show = x[:min(end, 200 * RATE)]
    print(f"First 200 s (the golden run's length, for reference): RMS {dbfs(rms(show)):.1f} dBFS")
    if not -20 <= dbfs(rms(x[:end])) <= -16:
        failures.append("RMS outside -20..-16 dBFS")
    if dbfs(peak) > -1 or clipped:
        failures.append("peak above -1 dBFS or clipping")

    m3 = (end - starts[3]) / RATE
    escape_at = args.escape if not args.wav else None
    ended = escape_at is None or end / RATE < escape_at - 1
    print(f"Module 3 plays {m3:.1f} s ({int(m3 // 60)}:{m3 % 60:04.1f})"
          + ("" if ended else ", still playing at the Escape"))
    if m3 < 900:
        failures.append("module 3 under 15 minutes")

    worst_carry = (0.0, 0.0, "")
    for n in (1, 2, 3):
        samples, order, patterns = parse_module(read_module(args.build, n))
        plays, length = timeline(order, patterns)
        a, b = spans[n]
        seg = x[a:b]
        hi, lo = band_shares(seg)
        print(f"\nModule {n}: {len(order)} orders, {len(patterns)} patterns, {length:.1f} s by its order list, "
              f"{(b - a) / RATE:.1f} s heard; RMS {dbfs(rms(seg)):.1f} dBFS, peak {dbfs(np.max(np.abs(seg))):.1f} dBFS, "
              f"above 1.5 kHz {100 * hi:.1f} %, below 150 Hz {100 * lo:.1f} %")
        print("  pattern  kind    plays  seconds  RMS dBFS  >1.5 kHz  <150 Hz")
        per = {}
        for k, (t, i, p) in enumerate(plays):
            t_end = plays[k + 1][0] if k + 1 < len(plays) else length
            s0, s1 = a + int(t * RATE), min(b, a + int(t_end * RATE))
            if s1 <= s0:
                continue
            per.setdefault(p, []).append(x[s0:s1])
            if not has_drums(patterns[p]) and k > 0:
                carry, freq = carried_tone(x, s0)
                if carry > worst_carry[0]:
                    worst_carry = (carry, freq, f"module {n} order {i} (pattern {p}) at {s0 / RATE:.1f} s")
        for p in sorted(per):
            seg = np.concatenate(per[p])
            hi, lo = band_shares(seg)
            kind = "drums" if has_drums(patterns[p]) else "break"
            print(f"  {p:7d}  {kind:6s}  {len(per[p]):5d}  {len(seg) / RATE:7.1f}  {dbfs(rms(seg)):8.1f}  "
                  f"{100 * hi:7.1f} %  {100 * lo:6.1f} %")
            if kind == "drums" and hi < 0.08:
                failures.append(f"module {n} pattern {p}: {100 * hi:.1f} % above 1.5 kHz")

    carry, freq, where = worst_carry
    print(f"\nLongest steady tone carried into a break: {carry:.2f} s"
          + (f" at {freq:.0f} Hz, {where}" if carry else ""))
    if carry >= 1.0:
        failures.append("a tone carried into a break")
    for f in failures:
        print("MISSED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
