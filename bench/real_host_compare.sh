#!/usr/bin/env bash
# The window's cost against a yardstick: `preview` (the whole show) and
# bench/bare_presenter run side by side, each on its own Xvfb so that each
# X server's CPU is its client's, window for window at the same size; the
# CPU each program and its server take per second is compared. With
# ANCHOR=picture_floor the yardstick is bench/picture_floor instead: every
# pixel of the picture area written and sent by MIT-SHM each frame, the
# floor under the CPU path (fullscreen is the 1080-line screen, 4.5 source
# pixels across).
#
#   bench/real_host_compare.sh [BUILD_DIR] [ESCAPE_AT] [SIZE...]
#
# BUILD_DIR defaults to build, ESCAPE_AT (seconds after the answer, when
# Escape ends the burning credits) to 200, the sizes to 960x720 fullscreen
# (the whole 1920x1080 screen). ROUNDS (default 3) rounds of every size;
# PREVIEW_RENDER passes on to preview (cpu or gl).
# For each run it prints CPU per second of show by process (exact, from the
# kernel's account at its end) and by thread (sampled; a thread that ends is
# kept at its last figure), peak RSS, each X server's CPU, preview's timing
# report, and the ratios preview / bare presenter with and without the
# servers. A figure that is missing stops the script with an error. Needs
# Xvfb, xdotool and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
escape_at="${2:-200}"
shift $(($# > 2 ? 2 : $#)) || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(960x720 fullscreen)
rounds="${ROUNDS:-3}"
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
anchor="${ANCHOR:-bare_presenter}"
case $anchor in
  bare_presenter) anchor_title="bare presenter" ;;
  picture_floor) anchor_title="picture floor" ;;
  *) echo "ANCHOR is bare_presenter or picture_floor" >&2; exit 2 ;;
esac
[[ -x "$build/bin/preview" && -x "$build/bin/$anchor" ]] ||
  { echo "build $build/bin/preview and $build/bin/$anchor first" >&2; exit 1; }

screen_w=1920
screen_h=1080
ticks=$(getconf CLK_TCK)
work="$(mktemp -d /tmp/preview-compare-XXXXXX)"
pids=()
keep=0
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if ((keep)); then echo "real_host_compare: the runs' files are kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
  echo "real_host_compare: $*" >&2
  keep=1
  exit 1
}

now() { date +%s.%N; }

# Starts an Xvfb of its own on a display it picks; sets xvfb_pid and xvfb_display.
start_xvfb() {  # dir
  Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  for _ in $(seq 100); do [[ -s "$1/display" ]] && break; sleep 0.1; done
  xvfb_display=":$(head -1 "$1/display")"
  [[ $xvfb_display != ":" ]] || fail "Xvfb did not start"
}

# Runs a program and writes, when it ends, its CPU seconds (user + system,
# every thread it ever had), its peak RSS in kB and its wall seconds, from
# the kernel's own account (wait4). Its pid is in out.pid at once.
run_counted() {  # out program args...
  python3 -c '
import os, signal, sys, time
out = sys.argv[1]
start = time.monotonic()
pid = os.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
with open(out + ".pid", "w") as f:
    f.write("%d\n" % pid)
for s in (signal.SIGTERM, signal.SIGINT):
    signal.signal(s, lambda n, _: os.kill(pid, n))
_, status, ru = os.wait4(pid, 0)
with open(out, "w") as f:
    f.write("%.3f %d %.3f\n" % (ru.ru_utime + ru.ru_stime, ru.ru_maxrss, time.monotonic() - start))
' "$@"
}
wait_pid_file() {  # out: the pid of what run_counted started
  for _ in $(seq 100); do [[ -s "$1.pid" ]] && break; sleep 0.05; done
  [[ -s "$1.pid" ]] || fail "no pid for $1"
  cat "$1.pid"
}

# The ticks of a process (its own stat counts the threads that ended too).
proc_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# Every half second while the program lives: each thread's ticks ("tid name
# ticks"), the program's and its server's ticks with the time ("at ...").
# Each thread's figure is the largest seen, so one that ended before the
# last sample keeps what it had.
sample() {  # pid server_pid out
  local pid=$1 server=$2 out=$3 t line p x
  while [[ -d /proc/$pid ]]; do
    for t in /proc/"$pid"/task/*; do
      line=$(sed 's/.*) //' "$t/stat" 2>/dev/null | awk '{print $12 + $13}') || continue
      [[ -n $line ]] && printf '%s %s %s\n' "${t##*/}" "$( (tr ' ' '_' <"$t/comm") 2>/dev/null || echo gone)" "$line"
    done >>"$out.threads"
    p=$(proc_ticks "$pid" 2>/dev/null) || break
    x=$(proc_ticks "$server")
    printf 'at %s %s %s\n' "$(now)" "$p" "$x" >>"$out.history"
    sleep 0.5
  done
}

# A window of that name on that display, resized (and moved to the corner for the whole screen).
place_window() {  # display name w h
  local id
  id=$(DISPLAY=$1 xdotool search --sync --onlyvisible --name "$2" | head -1)
  if [[ $3 == "$screen_w" && $4 == "$screen_h" ]]; then DISPLAY=$1 xdotool windowmove "$id" 0 0; fi
  DISPLAY=$1 xdotool windowsize "$id" "$3" "$4"
  echo "$id"
}

# "name percent" for every thread name, from the largest figure of each
# thread, under the name it had while it lived (a thread read as it ends
# may have lost its name).
threads() {  # samples wall
  awk -v t="$ticks" -v wall="$2" '
    { if ($3 > most[$1]) most[$1] = $3; if ($2 != "gone") name[$1] = $2 }
    END { for (id in most) by[name[id]] += most[id]; for (n in by) printf "%s %.2f\n", n, 100 * by[n] / t / wall }' "$1"
}

# Where each part of the show begins, in seconds after the answer, from the
# golden run's part lines.
parts=$(awk '$1 == "part" { printf "%s %.3f\n", $2, $3 / 70.086 }' "$here/tests/golden/music_off.txt")

# Program plus server, both programs over the same stretches of wall time, part by part.
by_part() {  # preview_history bare_history show_start
  awk -v t="$ticks" -v start="$3" -v parts="$parts" '
    FILENAME == ARGV[1] { pa[++np] = $2; pt[np] = $3 + $4; next }
    { ba[++nb] = $2; bt[nb] = $3 + $4 }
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
        printf "    %-18s %5.0f s  preview+X %5.2f %%  anchor+X %5.2f %%  ratio %s\n", name[i], s1 - s0, 100 * p, 100 * q, (q > 0 ? sprintf("%.2f", p / q) : "-")
      }
    }' "$1" "$2"
}

printf 'machine: %s, %s cores, load average %s at start\n' \
  "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
summary=()
for round in $(seq "$rounds"); do
  for size in "${sizes[@]}"; do
    if [[ $size == fullscreen ]]; then
      w=$screen_w h=$screen_h
    else
      w=${size%x*} h=${size#*x}
    fi
    run="$work/$round-$size"
    mkdir -p "$run/p" "$run/b"
    cp "$build"/data/* "$run/p/"
    mkfifo "$run/p/keys"
    start_xvfb "$run/p"
    p_xvfb=$xvfb_pid p_display=$xvfb_display
    start_xvfb "$run/b"
    b_xvfb=$xvfb_pid b_display=$xvfb_display

    p_x0=$(proc_ticks "$p_xvfb")
    (cd "$run/p" && DISPLAY=$p_display PREVIEW_TIMING_REPORT=1 \
      run_counted "$run/preview.count" "$build/bin/preview" <keys >out.txt 2>err.txt) &
    p_wrap=$!
    pids+=("$p_wrap")
    exec {keys}>"$run/p/keys"
    preview=$(wait_pid_file "$run/preview.count")
    preview_start=$(now)
    printf 'n' >&"$keys"
    preview_window=$(place_window "$p_display" "VORKANT preview" "$w" "$h")

    b_x0=$(proc_ticks "$b_xvfb")
    DISPLAY=$b_display run_counted "$run/bare.count" "$build/bin/$anchor" "${w}x${h}" >"$run/bare.txt" 2>&1 &
    b_wrap=$!
    pids+=("$b_wrap")
    bare=$(wait_pid_file "$run/bare.count")
    [[ $size == fullscreen ]] && place_window "$b_display" "$anchor_title" "$w" "$h" >/dev/null

    sample "$preview" "$p_xvfb" "$run/preview" &
    pids+=($!)
    sample "$bare" "$b_xvfb" "$run/bare" &
    pids+=($!)

    sleep "$escape_at"
    # Focus follows nothing without a window manager: the key goes to the window.
    DISPLAY=$p_display xdotool windowfocus --sync "$preview_window" key Escape
    wait "$p_wrap" || true
    p_x1=$(proc_ticks "$p_xvfb")
    exec {keys}>&-
    kill -TERM "$b_wrap"
    wait "$b_wrap" || true
    b_x1=$(proc_ticks "$b_xvfb")
    kill "$p_xvfb" "$b_xvfb"
    wait "$p_xvfb" "$b_xvfb" 2>/dev/null || true
    sleep 0.6  # the samplers notice and stop

    # The figures, each checked: a run that lost one is no run.
    read -r p_cpu p_rss p_wall <"$run/preview.count" || fail "no CPU account for preview in $run"
    read -r b_cpu b_rss b_wall <"$run/bare.count" || fail "no CPU account for $anchor in $run"
    for v in "$p_cpu" "$p_rss" "$p_wall" "$b_cpu" "$b_rss" "$b_wall"; do
      if ! [[ $v =~ ^[0-9.]+$ ]] || ! awk -v v="$v" 'BEGIN { exit !(v > 0) }'; then
        fail "a figure is missing or zero in $run: preview '$p_cpu $p_rss $p_wall', bare '$b_cpu $b_rss $b_wall'"
      fi
    done
    p_threads=$(threads "$run/preview.threads" "$p_wall")
    b_threads=$(threads "$run/bare.threads" "$b_wall")
    grep -q '^preview ' <<<"$p_threads" || fail "preview's main thread (the show and its window) was never sampled in $run"
    [[ $anchor != bare_presenter ]] || grep -q '^frames ' <<<"$b_threads" ||
      fail "bare_presenter's frames thread was never sampled in $run"
    path=$(sed -n 's/^timing: window drawn by //p' "$run/p/err.txt")
    [[ -n $path ]] || fail "preview printed no timing report in $run: $(head -3 "$run/p/err.txt")"

    pct() { awk -v c="$1" -v w="$2" 'BEGIN { printf "%.2f", 100 * c / w }'; }
    p=$(pct "$p_cpu" "$p_wall")
    b=$(pct "$b_cpu" "$b_wall")
    px=$(awk -v a="$p_x0" -v z="$p_x1" -v t="$ticks" -v w="$p_wall" 'BEGIN { printf "%.2f", 100 * (z - a) / t / w }')
    bx=$(awk -v a="$b_x0" -v z="$b_x1" -v t="$ticks" -v w="$b_wall" 'BEGIN { printf "%.2f", 100 * (z - a) / t / w }')
    ratio=$(awk -v p="$p" -v b="$b" 'BEGIN { printf "%.2f", p / b }')
    ratio_x=$(awk -v p="$p" -v b="$b" -v px="$px" -v bx="$bx" 'BEGIN { printf "%.2f", (p + px) / (b + bx) }')

    echo "round $round, $size (window ${w}x${h}), preview drawn by $path:"
    printf '  %-16s %6.2f %% of a core over %.0f s, peak RSS %.1f MB; threads:%s\n' preview "$p" "$p_wall" \
      "$(awk -v k="$p_rss" 'BEGIN { print k / 1024 }')" "$(awk '{ printf " %s %s %%", $1, $2 }' <<<"$p_threads")"
    printf '  %-16s %6.2f %% of a core over %.0f s, peak RSS %.1f MB; threads:%s\n' "$anchor" "$b" "$b_wall" \
      "$(awk -v k="$b_rss" 'BEGIN { print k / 1024 }')" "$(awk '{ printf " %s %s %%", $1, $2 }' <<<"$b_threads")"
    printf '  %-16s %6.2f %% of a core (preview'"'"'s), %.2f %% (%s'"'"'s)\n' Xvfb "$px" "$bx" "$anchor"
    grep '^timing:' "$run/p/err.txt" | grep -v 'all waits' | sed 's/^timing: /  preview: /'
    echo "  ratio preview / $anchor_title: $ratio alone, $ratio_x with each X server"
    echo "  by part of the show (each with its X server):"
    by_part "$run/preview.history" "$run/bare.history" "$preview_start"
    summary+=("$round $size $p $px $b $bx $ratio $ratio_x")
  done
done
echo "summary (CPU % of a core: preview, its Xvfb, $anchor_title, its Xvfb; ratios alone and with the servers):"
for line in "${summary[@]}"; do
  read -r r s p px b bx ratio ratio_x <<<"$line"
  printf '  round %s %-11s %6.2f %6.2f  %6.2f %6.2f  %s  %s\n' "$r" "$s" "$p" "$px" "$b" "$bx" "$ratio" "$ratio_x"
done
printf 'load average %s at the end\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
