#!/usr/bin/env bash
# How late the window program's waits return, from its own timing report:
# the show with music (a silent sound driver) on an Xvfb of its own, once on
# the machine as it is and once with one busy loop per two cores, and the
# loaded figures as a ratio to the unloaded ones.
#
#   bench/window_lateness.sh [PREVIEW] [SECONDS] [ROUNDS]
#
# PREVIEW defaults to build/bin/preview, SECONDS (how long each run plays,
# from the answer; 45 takes it into the dot field) to 45, ROUNDS to 1. The
# data set is build/data. Needs Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
preview="$(realpath "${1:-$here/build/bin/preview}")"
secs="${2:-45}"
rounds="${3:-1}"
data="$here/build/data"
command -v Xvfb >/dev/null || { echo "window_lateness: Xvfb is not installed" >&2; exit 1; }
[[ -x $preview && -f $data/preview.gfx ]] || { echo "window_lateness: build first (no $preview or $data)" >&2; exit 1; }

work="$(mktemp -d /tmp/preview-lateness-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"
[[ $display != ":" ]] || { echo "window_lateness: Xvfb did not start" >&2; exit 1; }
mkdir "$work/data"
cp "$data"/preview.gfx "$data"/preview?.sfx "$work/data/"

# One run; its timing report goes to $work/$1.txt.
run() {  # label
  local pid
  # stdin a pipe that stays open: keys as from a script, the console on stdout.
  (cd "$work/data" && exec env PREVIEW_TIMING_REPORT=1 SDL_AUDIODRIVER=dummy DISPLAY="$display" \
    XDG_CONFIG_HOME="$work/config" "$preview" --music < <(sleep $((secs + 30))) >/dev/null 2>"$work/$1.txt") &
  pid=$!
  sleep "$secs"
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" || true
}

# The figure after "what" on the report's lines: "late mean", "worst", "p99" ...
figure() {  # file line-pattern field-pattern
  grep "$2" "$1" | head -1 | sed -n "s/.*$3 \([0-9.]*\) us.*/\1/p"
}

loops=$(($(nproc) / 2))
for round in $(seq "$rounds"); do
  run "idle-$round"
  load=()
  for _ in $(seq "$loops"); do
    sh -c 'while :; do :; done' &
    load+=($!)
    pids+=($!)
  done
  run "loaded-$round"
  kill "${load[@]}" 2>/dev/null || true
  for what in idle loaded; do
    echo "== $what (round $round$([[ $what == loaded ]] && echo ", $loops busy loops on $(nproc) cores"))"
    grep '^timing:' "$work/$what-$round.txt" || { echo "window_lateness: no timing report" >&2; exit 1; }
  done
  for f in "retrace waits:late mean" "retrace waits:worst" "retrace lateness:p50" "retrace lateness:p99" \
    "all waits:late mean"; do
    line=${f%%:*}
    field=${f#*:}
    i=$(figure "$work/idle-$round.txt" "$line" "$field")
    l=$(figure "$work/loaded-$round.txt" "$line" "$field")
    awk -v n="$line, $field" -v i="$i" -v l="$l" \
      'BEGIN { printf "ratio loaded/idle %-28s %8.1f us / %8.1f us = %.2fx\n", n, l, i, (i > 0 ? l / i : 0) }'
  done
done
