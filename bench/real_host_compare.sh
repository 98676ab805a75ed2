#!/usr/bin/env bash
# The window's cost against a yardstick: `preview` (the whole show) and
# bench/bare_presenter run side by side under one Xvfb, window for window at
# the same size, and the CPU each takes per second is compared.
#
#   bench/real_host_compare.sh [BUILD_DIR] [ESCAPE_AT] [SIZE...]
#
# BUILD_DIR defaults to build, ESCAPE_AT (seconds after the answer, when
# Escape ends the burning credits) to 200, the sizes to
# 640x480 960x720 1280x960 fullscreen (the whole 1920x1080 screen).
# For each size it prints CPU per second of show by process and by thread,
# peak RSS, the X server's share, preview's retrace lateness, and the ratio
# preview / bare presenter. Needs Xvfb and xdotool.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
escape_at="${2:-200}"
shift $(($# > 2 ? 2 : $#)) || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(640x480 960x720 1280x960 fullscreen)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
[[ -x "$build/bin/preview" && -x "$build/bin/bare_presenter" ]] ||
  { echo "build $build/bin/preview and $build/bin/bare_presenter first" >&2; exit 1; }

screen_w=1920
screen_h=1080
ticks=$(getconf CLK_TCK)
work="$(mktemp -d /tmp/preview-compare-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks its own free display and says which.
Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
display=$(head -1 "$work/display")
[[ -n "$display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

now() { date +%s.%N; }

# The user and system ticks of a process (or of each thread, with "task").
proc_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
sample_once() {  # pid out: "name ticks" per thread, peak RSS and the time
  local pid=$1 out=$2
  {
    for t in /proc/"$pid"/task/*; do
      printf '%s %s\n' "$(tr ' ' '_' <"$t/comm")" "$(sed 's/.*) //' "$t/stat" | awk '{print $12 + $13}')"
    done
    grep VmHWM "/proc/$pid/status" | awk '{print "peak_rss_kb", $2}'
    printf 'at %s\n' "$(now)"
  } >"$out.new" 2>/dev/null && mv "$out.new" "$out" &&
    awk '$1 == "at" { at = $2; next } $1 != "peak_rss_kb" { t += $2 } END { print at, t }' "$out" >>"$out.history"
}
sample_threads() {  # pid out: sampled every half second while it lives
  while kill -0 "$1" 2>/dev/null; do
    sample_once "$1" "$2" || true
    sleep 0.5
  done
}

# A window of that name, resized (and moved to the corner for the whole screen).
place_window() {  # name w h
  local id
  id=$(xdotool search --sync --onlyvisible --name "$1" | head -1)
  if [[ $2 == "$screen_w" && $3 == "$screen_h" ]]; then xdotool windowmove "$id" 0 0; fi
  xdotool windowsize "$id" "$2" "$3"
  echo "$id"
}

report() {  # label samples start
  local label=$1 samples=$2 start=$3 at
  at=$(awk '$1 == "at" {print $2}' "$samples")
  awk -v label="$label" -v start="$start" -v at="$at" -v t="$ticks" '
    $1 == "at" || $1 == "peak_rss_kb" { if ($1 == "peak_rss_kb") rss = $2; next }
    { cpu[$1] += $2; total += $2 }
    END {
      wall = at - start
      printf "  %-16s %6.2f %% of a core over %.0f s, peak RSS %.1f MB;", label, 100 * total / t / wall, wall, rss / 1024
      for (n in cpu) printf " %s %.2f %%", n, 100 * cpu[n] / t / wall
      printf "\n"
      printf "%.4f\n", 100 * total / t / wall > "/dev/stderr"
    }' "$samples" 2>"$samples.total"
}

# Where each part of the show begins, in seconds after the answer, from the
# golden run's part lines.
parts=$(awk '$1 == "part" { printf "%s %.3f\n", $2, $3 / 70.086 }' "$here/tests/golden/music_off.txt")

# CPU of both programs over the same stretches of wall time, part by part.
by_part() {  # preview_history bare_history show_start
  awk -v t="$ticks" -v start="$3" -v parts="$parts" '
    FILENAME == ARGV[1] { pa[++np] = $1; pt[np] = $2; next }
    { ba[++nb] = $1; bt[nb] = $2 }
    function at(when, v, n, x,   j) {  # ticks at time x, linear between samples
      if (x <= when[1]) return v[1]
      for (j = 2; j <= n; ++j) if (when[j] >= x) return v[j - 1] + (v[j] - v[j - 1]) * (x - when[j - 1]) / (when[j] - when[j - 1])
      return v[n]
    }
    END {
      k = split(parts, w, "\n")
      for (i = 1; i <= k; ++i) { split(w[i], f, " "); name[i] = f[1]; from[i] = start + f[2] }
      name[k + 1] = ""; from[k + 1] = pa[np]
      for (i = 1; i <= k; ++i) {
        if (name[i] == "end" || from[i + 1] - from[i] < 1) continue
        s0 = from[i]; s1 = from[i + 1]
        p = (at(pa, pt, np, s1) - at(pa, pt, np, s0)) / t / (s1 - s0)
        q = (at(ba, bt, nb, s1) - at(ba, bt, nb, s0)) / t / (s1 - s0)
        printf "    %-18s %5.0f s  preview %5.2f %%  bare %5.2f %%  ratio %s\n", name[i], s1 - s0, 100 * p, 100 * q, (q > 0 ? sprintf("%.2f", p / q) : "-")
      }
    }' "$1" "$2"
}

printf 'machine: %s cores, load average %s at start\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
summary=()
for size in "${sizes[@]}"; do
  if [[ $size == fullscreen ]]; then
    w=$screen_w h=$screen_h
  else
    w=${size%x*} h=${size#*x}
  fi
  run="$work/$size"
  mkdir -p "$run"
  cp "$build"/data/* "$run/"
  mkfifo "$run/keys"
  x_before=$(proc_ticks "$xvfb")

  (cd "$run" && exec env PREVIEW_TIMING_REPORT=1 "$build/bin/preview" <keys >out.txt 2>err.txt) &
  preview=$!
  pids+=("$preview")
  exec {keys}>"$run/keys"
  preview_start=$(now)
  printf 'n' >&"$keys"
  preview_window=$(place_window "VORKANT preview" "$w" "$h")

  "$build/bin/bare_presenter" "${w}x${h}" >"$run/bare.txt" 2>&1 &
  bare=$!
  pids+=("$bare")
  bare_start=$(now)
  [[ $size == fullscreen ]] && place_window "bare presenter" "$w" "$h" >/dev/null

  sample_threads "$preview" "$run/preview.samples" &
  pids+=($!)
  sample_threads "$bare" "$run/bare.samples" &
  bare_sampler=$!
  pids+=("$bare_sampler")

  sleep "$escape_at"
  # Focus follows nothing without a window manager: the key goes to the window.
  xdotool windowfocus --sync "$preview_window" key Escape
  wait "$preview" || true
  exec {keys}>&-
  kill "$bare_sampler" 2>/dev/null || true
  wait "$bare_sampler" 2>/dev/null || true
  sample_once "$bare" "$run/bare.samples"
  kill -TERM "$bare"
  wait "$bare" || true
  x_after_wall=$(now)
  x_after=$(proc_ticks "$xvfb")
  sleep 0.7  # the samplers notice and stop

  echo "$size (window ${w}x${h}):"
  report preview "$run/preview.samples" "$preview_start"
  report bare_presenter "$run/bare.samples" "$bare_start"
  awk -v a="$x_before" -v b="$x_after" -v t="$ticks" -v s="$preview_start" -v e="$x_after_wall" \
    'BEGIN { printf "  %-16s %6.2f %% of a core (both windows)\n", "Xvfb", 100 * (b - a) / t / (e - s) }'
  grep '^timing:' "$run/err.txt" | grep -v 'all waits' | sed 's/^timing: /  preview: /'
  # preview's own total (getrusage at its end) is exact; the samples split it by thread.
  p=$(awk '$1 == "timing:" && $2 == "cpu" { printf "%.4f", 100 * $3 / $6 }' "$run/err.txt")
  [[ -n "$p" ]] || p=$(cat "$run/preview.samples.total")
  b=$(cat "$run/bare.samples.total")
  ratio=$(awk -v p="$p" -v b="$b" 'BEGIN { printf "%.2f", p / b }')
  echo "  ratio preview / bare presenter: $ratio"
  echo "  by part of the show:"
  by_part "$run/preview.samples.history" "$run/bare.samples.history" "$preview_start"
  summary+=("$size $p $b $ratio")
done
echo "summary (CPU % of a core: preview, bare presenter, ratio):"
for line in "${summary[@]}"; do
  read -r s p b r <<<"$line"
  printf '  %-11s %6.2f %6.2f  %s\n' "$s" "$p" "$b" "$r"
done
printf 'load average %s at the end\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
