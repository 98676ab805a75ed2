#!/usr/bin/env bash
# CPU used by `preview` per second of show, split by thread, and how late its
# retrace waits return, on the real host under Xvfb.
#   bench/real_host_bench.sh [BUILD_DIR] [SECONDS] [ANSWER]
# Defaults: build, 60 seconds, n. The show is ended with SIGTERM after SECONDS.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
seconds="${2:-60}"
answer="${3:-n}"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

display=""
for n in $(seq 140 199); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=$n; break; fi
done
[[ -n "$display" ]] || { echo "no free X display number" >&2; exit 1; }

work="$(mktemp -d /tmp/preview-bench-XXXXXX)"
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done

cp "$build"/data/* "$work/"
cd "$work"
printf '%s' "$answer" | DISPLAY=":$display" PREVIEW_TIMING_REPORT=1 "$build/bin/preview" >out.txt 2>err.txt &
pid=$!
sleep "$seconds"

ticks=$(getconf CLK_TCK)
echo "CPU by thread over ${seconds} s of show (% of one core):"
for task in /proc/$pid/task/*; do
  name=$(cat "$task/comm")
  # Fields 14 and 15 of stat (user and system ticks), after the name in parentheses.
  read -r utime stime < <(sed 's/.*) //' "$task/stat" | awk '{print $12, $13}')
  awk -v n="$name" -v u="$utime" -v s="$stime" -v t="$ticks" -v w="$seconds" \
    'BEGIN { printf "  %-16s %5.1f%%\n", n, 100 * (u + s) / t / w }'
done
kill -TERM "$pid"
wait "$pid" || true
grep '^timing:' err.txt | sed 's/^timing: /  /'
