#!/usr/bin/env bash
# The capture tool over the whole show (Escape at 200 s, as the golden runs),
# as times real time: with no outputs, with the soundtrack, with every frame
# as PNG, and as a video. Each mode runs RUNS times; the best, the median and
# the worst are printed, with the machine's load.
#
#   bench/headless_compare.sh [BUILD_DIR] [RUNS]
#
# Defaults: build, 5 (the video runs half as often). --video needs ffmpeg.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-5}"
capture="$build/bin/preview-capture"
[[ -x "$capture" ]] || { echo "build $capture first" >&2; exit 1; }

work="$(mktemp -d /tmp/preview-headless-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$build"/data/* "$work/"
cd "$work"
show=(--answer y --key 200:esc)

now() { date +%s.%N; }

# Seconds of one run of the capture tool with these extra arguments.
timed() {
  local start end
  rm -rf frames out.wav out.mp4
  start=$(now)
  "$capture" "${show[@]}" "$@" >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

# The show's length from its frames: one PNG per scanned-out frame.
"$capture" "${show[@]}" --frames 0-1000000 --out frames >/dev/null 2>&1
frames=$(find frames -name 'frame-*.png' | wc -l)
emulated=$(awk -v n="$frames" 'BEGIN { printf "%.2f", n / 70.086 }')
printf 'machine: %s cores, load average %s at start\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
echo "whole show: $frames frames, $emulated s emulated; x real time (best, median, worst of the runs):"

report() {  # label runs args...
  local label=$1 n=$2
  shift 2
  local times=()
  for _ in $(seq "$n"); do times+=("$(timed "$@")"); done
  printf '%s\n' "${times[@]}" | sort -n | awk -v e="$emulated" -v label="$label" '
    { t[NR] = $1 }
    END { printf "  %-26s %7.0fx %7.0fx %7.0fx   (%.3f s median, %d runs)\n", label, e / t[1], e / t[int((NR + 1) / 2)], e / t[NR], t[int((NR + 1) / 2)], NR }'
}

report "no outputs" "$runs"
report "--audio" "$runs" --audio out.wav
report "every frame as PNG" "$runs" --frames 0-1000000 --out frames
if command -v ffmpeg >/dev/null; then
  report "--video" "$(((runs + 1) / 2))" --video out.mp4
else
  echo "  --video                    skipped: ffmpeg is not installed"
fi
printf 'load average %s at the end\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
