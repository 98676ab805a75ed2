#!/usr/bin/env bash
# The capture tool's speed, every figure a ratio to an anchor run beside it in
# the same run, so that a busy machine moves both sides alike:
#
# - the whole show (Escape at 200 s, as the golden runs) with no outputs, with
#   the soundtrack and with every frame as PNG, against the same runs of a
#   second build (ANCHOR, e.g. an earlier commit built in its own folder):
#   each round runs both, in turn, the order swapped every round; the
#   speed-up is of CPU time (user + system, every thread), the times real
#   time are of the wall clock;
# - --video at two sizes over the first VIDEO_SECONDS of the show (default
#   40: the intro, the title words and the start of the dot field), the CPU
#   of the tool with its encoder against ffmpeg alone coding the same
#   pictures (bench/video_frames makes them as the tool does).
#
#   bench/headless_compare.sh [BUILD_DIR] [ANCHOR_BUILD_DIR | -] [ROUNDS]
#
# Defaults: build, no anchor build (the video figures only), 3 rounds
# (VIDEO_ROUNDS for the video, when it should differ; 0 leaves it out). Prints
# the median of the rounds and their range; fails when a figure is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
anchor="${2:--}"
rounds="${3:-3}"
video_seconds="${VIDEO_SECONDS:-40}"
video_rounds="${VIDEO_ROUNDS:-$rounds}"
capture="$build/bin/preview-capture"
[[ -x "$capture" ]] || { echo "build $capture first" >&2; exit 1; }
if [[ $anchor != - ]]; then
  anchor="$(cd "$anchor" && pwd)"
  [[ -x "$anchor/bin/preview-capture" ]] || { echo "build $anchor/bin/preview-capture first" >&2; exit 1; }
fi

work="$(mktemp -d /tmp/preview-headless-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$build"/data/* "$work/"
cd "$work"
show=(--answer y --key 200:esc)

# "wall user system" seconds of one command, its output thrown away.
timed() {
  rm -rf frames out.wav out.mkv
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt" || {
    cat "$work/err.txt" >&2
    exit 1
  }
  tail -1 "$work/time.txt"
}

# median, min and max of the numbers on standard input.
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "missing"; exit 1 }
    printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

printf 'machine: %s cores, %s, load average %s at start\n' "$(nproc)" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" "$(cut -d' ' -f1-3 /proc/loadavg)"
echo "build: $build"

if [[ $anchor != - ]]; then
  echo "anchor: $anchor"
  # The show's length from its frames: one PNG per scanned-out frame.
  "$capture" "${show[@]}" --frames 0-1000000 --out frames > /dev/null 2>&1
  frames=$(find frames -name 'frame-*.png' | wc -l)
  emulated=$(awk -v n="$frames" 'BEGIN { printf "%.2f", n / 70.086 }')
  echo "whole show: $frames frames, $emulated s emulated; median of $rounds rounds (range):"
  printf '  %-22s %14s %14s   %s\n' "outputs" "build x real" "anchor x real" "speed-up (anchor CPU / build CPU)"
  # CPU seconds (user + system) of "wall user system".
  cpu() { awk -v t="$1" 'BEGIN { split(t, x, " "); print x[2] + x[3] }'; }
  mode() { # label args...
    local label=$1
    shift
    : > ratios.txt
    : > ours.txt
    : > theirs.txt
    for r in $(seq "$rounds"); do
      if ((r % 2)); then
        a=$(timed "$anchor/bin/preview-capture" "${show[@]}" "$@")
        b=$(timed "$capture" "${show[@]}" "$@")
      else
        b=$(timed "$capture" "${show[@]}" "$@")
        a=$(timed "$anchor/bin/preview-capture" "${show[@]}" "$@")
      fi
      awk -v a="$(cpu "$a")" -v b="$(cpu "$b")" 'BEGIN { print a / b }' >> ratios.txt
      awk -v e="$emulated" -v b="${b%% *}" 'BEGIN { print e / b }' >> ours.txt
      awk -v e="$emulated" -v a="${a%% *}" 'BEGIN { print e / a }' >> theirs.txt
    done
    median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.0f", v[int((NR + 1) / 2)] }'; }
    printf '  %-22s %14s %14s   %s\n' "$label" "$(median < ours.txt)" "$(median < theirs.txt)" "$(spread < ratios.txt)"
  }
  mode "none"
  mode "--audio" --audio out.wav
  mode "every frame as PNG" --frames 0-1000000 --out frames
fi

if ((video_rounds == 0)); then
  echo "--video: skipped (VIDEO_ROUNDS=0)"
elif command -v ffmpeg > /dev/null && [[ -x $build/bin/video_frames ]]; then
  echo "--video over the first $video_seconds s of the show: CPU seconds (user + system), median of $video_rounds rounds (range):"
  printf '  %-12s %10s %14s   %s\n' "size" "the tool" "ffmpeg alone" "ratio (the tool / ffmpeg alone)"
  for size in 640x480 1440x1080; do
    mapfile -t encoder < <("$build/bin/video_frames" --encoder "$size")
    encoder[-1]=out.mkv
    : > ratios.txt
    : > ours.txt
    : > theirs.txt
    for _ in $(seq "$video_rounds"); do
      t=$(timed "$capture" --answer n --until "$video_seconds" --video out.mkv --video-size "$size")
      rm -f out.mkv
      "$build/bin/video_frames" "$size" "$video_seconds" |
        /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "${encoder[@]}" 2> "$work/err.txt" || {
        cat "$work/err.txt" >&2
        exit 1
      }
      f=$(tail -1 "$work/time.txt")
      ours=$(awk -v t="$t" 'BEGIN { split(t, x, " "); print x[2] + x[3] }')
      theirs=$(awk -v t="$f" 'BEGIN { split(t, x, " "); print x[2] + x[3] }')
      echo "$ours" >> ours.txt
      echo "$theirs" >> theirs.txt
      awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }' >> ratios.txt
    done
    printf '  %-12s %10s %14s   %s\n' "$size" "$(spread < ours.txt | cut -d' ' -f1)" \
      "$(spread < theirs.txt | cut -d' ' -f1)" "$(spread < ratios.txt)"
  done
else
  echo "--video: skipped (needs ffmpeg and $build/bin/video_frames)"
fi
printf 'load average %s at the end\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
