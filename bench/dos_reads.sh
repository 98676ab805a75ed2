#!/usr/bin/env bash
# How often the show's file reads reach the operating system: the whole show
# (answer Y, Escape at 200 s) in the capture tool under strace, counting the
# read() calls on the data files the program opens read-write (its own DOS
# file layer; the music library's reads of the module files are left out)
# and the bytes they brought, as read calls per data byte; beside it the same
# run of an anchor build (e.g. main before the change, built in its own
# folder), and the ratio of the two. With an anchor it then runs both builds
# in turn, ROUNDS times (default 15, the order swapped every round), and
# compares their CPU time (user + system, from the kernel's account when each
# ends) over the start-up (to 0.5 s of emulated time, where the most reads
# were) and over the whole show.
#
#   bench/dos_reads.sh [BUILD_DIR] [ANCHOR_BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
anchor="${2:-}"
command -v strace > /dev/null || { echo "strace is needed" >&2; exit 1; }
work="$(mktemp -d /tmp/preview-dos-reads-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# "calls bytes seeks" of the DOS file layer in one whole show of BUILD.
count() {
  local dir="$1"
  [[ -x "$dir/bin/preview-capture" ]] || { echo "build $dir/bin/preview-capture first" >&2; exit 1; }
  rm -rf "$work/run" && mkdir "$work/run"
  cp "$dir"/data/* "$work/run/"
  (cd "$work/run" && strace -f -qq -e trace=openat,read,lseek,close -o "$work/trace.txt" \
    "$dir/bin/preview-capture" --answer y --key 200:esc > /dev/null 2> "$work/err.txt") || {
    cat "$work/err.txt" >&2
    exit 1
  }
  # A descriptor is the layer's from an O_RDWR open of preview* to its close.
  awk '
    { sub(/^[0-9]+ +/, "") }
    /^openat\(/ && /O_RDWR/ && /"[^"]*preview[^"\/]*"/ {
      if (match($0, /= [0-9]+$/)) dos[substr($0, RSTART + 2)] = 1
      next
    }
    /^close\(/ { fd = $0; sub(/^close\(/, "", fd); sub(/\).*/, "", fd); delete dos[fd]; next }
    /^(read|lseek)\(/ {
      fd = $0; sub(/^[a-z]+\(/, "", fd); sub(/,.*/, "", fd)
      if (!(fd in dos)) next
      if (/^lseek/) { seeks++; next }
      if (match($0, /= [0-9]+$/)) { calls++; bytes += substr($0, RSTART + 2) }
    }
    END { printf "%d %d %d\n", calls, bytes, seeks }
  ' "$work/trace.txt"
}

report() {
  local name="$1" calls="$2" bytes="$3" seeks="$4"
  awk -v n="$name" -v c="$calls" -v b="$bytes" -v s="$seeks" 'BEGIN {
    if (c == 0 || b == 0) { print n ": no reads of the data files seen" > "/dev/stderr"; exit 1 }
    printf "%-7s read calls %7d, bytes read %8d, seeks %4d: %.6f read calls per data byte\n", n, c, b, s, c / b }'
}

echo "build: $build"
read -r calls bytes seeks < <(count "$build")
report build "$calls" "$bytes" "$seeks"
if [[ -n $anchor ]]; then
  anchor="$(cd "$anchor" && pwd)"
  echo "anchor: $anchor"
  read -r acalls abytes aseeks < <(count "$anchor")
  report anchor "$acalls" "$abytes" "$aseeks"
  awk -v c="$calls" -v a="$acalls" 'BEGIN { printf "read calls, build against anchor: %.5f (1/%.0f)\n", c / a, a / c }'
  python3 - "$build" "$anchor" "${ROUNDS:-15}" "$work/run" <<'PY'
import os, shutil, statistics, sys
build, anchor, rounds, folder = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
runs = {"start-up": ["--answer", "y", "--until", "0.5"], "whole show": ["--answer", "y", "--key", "200:esc"]}
cpu = {(b, k): [] for b in (build, anchor) for k in runs}
for r in range(rounds):
    for b in (build, anchor) if r % 2 == 0 else (anchor, build):
        for k, args in runs.items():
            for f in os.listdir(os.path.join(b, "data")):
                shutil.copy(os.path.join(b, "data", f), folder)
            pid = os.fork()
            if pid == 0:
                os.chdir(folder)
                null = os.open("/dev/null", os.O_WRONLY)
                os.dup2(null, 1)
                os.dup2(null, 2)
                os.execv(os.path.join(b, "bin", "preview-capture"), ["preview-capture"] + args)
            _, status, ru = os.wait4(pid, 0)
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit(f"{b}: preview-capture {' '.join(args)} failed")
            cpu[(b, k)].append(ru.ru_utime + ru.ru_stime)
for k in runs:
    ratios = sorted(x / y for x, y in zip(cpu[(build, k)], cpu[(anchor, k)]))
    print(f"CPU of the {k}, build against anchor: {statistics.median(ratios):.2f} "
          f"({ratios[0]:.2f}-{ratios[-1]:.2f}, {rounds} rounds; medians {statistics.median(cpu[(build, k)]) * 1e3:.1f} "
          f"and {statistics.median(cpu[(anchor, k)]) * 1e3:.1f} ms on this machine)")
PY
fi
