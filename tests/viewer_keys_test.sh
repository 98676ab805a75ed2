#!/usr/bin/env bash
# The viewer's keys in a real window, under an X server of the test's own:
# `viewer_keys_test.sh BUILD_DIR`. P pauses (the show's clock holds: the next
# part comes that much later) and the title says so; Page Down jumps to the
# next part at once, Page Up back to the one before; M and - mute and turn down, as the title says; F12
# keeps the frame as two PNG files; --start lands at the part it names. Exit 77 (skipped) without Xvfb or xdotool.
# shellcheck disable=SC2016 # wait_for's tests are expanded when it evaluates them
set -euo pipefail
build=$1
for tool in Xvfb xdotool; do command -v "$tool" > /dev/null || exit 77; done

tmp=$(mktemp -d)
xvfb=
show=
cleanup() {
  if [[ -n $show ]]; then kill -TERM "$show" 2> /dev/null || true; fi
  if [[ -n $xvfb ]]; then kill -TERM "$xvfb" 2> /dev/null || true; fi
  exec 4>&-
  wait 2> /dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f $tmp/err ]] && cat "$tmp/err" >&2
  exit 1
}

# Polls what (a test, evaluated) for up to limit seconds.
wait_for() {
  local limit=$2 i
  for ((i = 0; i < limit * 20; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.05
  done
  return 1
}

Xvfb -displayfd 3 -nolisten tcp -noreset 3> "$tmp/display" > /dev/null 2>&1 &
xvfb=$!
wait_for '[[ -s $tmp/display ]]' 60 || fail "no X server"
DISPLAY=:$(head -n1 "$tmp/display")
export DISPLAY
mkdir "$tmp/data" "$tmp/home"
cp "$build"/data/preview.gfx "$build"/data/preview[123].sfx "$tmp/data/"

# Starts the show with N answered at the question, its input kept open (a
# pipe the test holds) so that the end of input never ends it; its marks in
# $tmp/marks.
mkfifo "$tmp/in"
exec 4<> "$tmp/in"
start() {
  : > "$tmp/marks"
  printf n >&4
  env -u PREVIEW_DATA HOME="$tmp/home" XDG_CONFIG_HOME= XDG_DATA_HOME= SDL_AUDIODRIVER=dummy \
    PREVIEW_MARK_FD=3 timeout -k 5 300 "$build/bin/preview" --data "$tmp/data" "$@" \
    < "$tmp/in" > "$tmp/out" 2> "$tmp/err" 3> "$tmp/marks" &
  show=$!
}
stop() {
  kill -TERM "$show"
  wait "$show" || true
  show=
}
marked() { grep -qx "$1" "$tmp/marks"; }
title() { xdotool search --onlyvisible --name 'VORKANT preview' getwindowname 2> /dev/null | head -n1; }
press() { xdotool search --onlyvisible --name 'VORKANT preview' windowfocus --sync key "$1"; }
now() { date +%s%N; }

# Pause: 5 s into the intro (which ends 7 s in), paused for 2 s. The title
# words then come at least 4 s after the intro began, not 2.
start --start 5
wait_for 'marked intro' 60 || fail "no intro"
began=$(now)
wait_for '[[ -n $(title) ]]' 60 || fail "no window"
press p
wait_for '[[ $(title) == "VORKANT preview (paused)" ]]' 30 || fail "the title does not say paused: $(title)"
marked "title words" && fail "the title words came before the pause (a loaded machine? the intro is 2 s long here)"
sleep 2
press p
wait_for '[[ $(title) == "VORKANT preview" ]]' 30 || fail "the title still says: $(title)"
wait_for 'marked "title words"' 60 || fail "no title words after the pause"
took=$((($(now) - began) / 1000000))
((took >= 3900)) || fail "the title words came ${took} ms after the intro: the pause did not hold the show"
# F12: the frame at 320x200 and at the window's 4:3 size (960x720 by
# default), in the pictures folder, named on stderr.
press F12
wait_for 'grep -q "^preview: screenshot " "$tmp/err"' 30 || fail "no screenshot said"
shots=("$tmp/home/Pictures"/preview-*.png)
((${#shots[@]} == 2)) || fail "screenshots: ${shots[*]}"
size() { od -An -tu1 -j16 -N8 "$1" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}'; }
[[ $(size "${shots[0]}") == 960x720 && ${shots[0]} == *-960x720.png ]] || fail "${shots[0]} is $(size "${shots[0]}")"
[[ $(size "${shots[1]}") == 320x200 ]] || fail "${shots[1]} is $(size "${shots[1]}")"
grep -qF "preview: screenshot ${shots[1]} and ${shots[0]}" "$tmp/err" || fail "stderr: $(cat "$tmp/err")"
: > "$tmp/err"
# Mute and volume, as the title says.
press m
wait_for '[[ $(title) == "VORKANT preview (muted)" ]]' 30 || fail "not muted: $(title)"
press minus
press m
wait_for '[[ $(title) == "VORKANT preview (volume 90 %)" ]]' 30 || fail "not at 90 %: $(title)"
stop

# Page Down: each press jumps to the next part at once; the dot-picture wave
# begins about 97 s into the show, here within seconds.
start
wait_for 'marked intro' 60 || fail "no intro"
wait_for '[[ -n $(title) ]]' 60 || fail "no window"
for part in "title words" "dot field" "dot-picture wave"; do
  press Next
  wait_for "marked '$part'" 20 || fail "Page Down did not jump to the $part: $(tr '\n' , < "$tmp/marks")"
done
# Page Up: back to the part before, a new run of the show run ahead to it
# (its marks from the intro on again), the question not asked again.
press Prior
export want="intro,title words,dot field,dot-picture wave,intro,title words,dot field,"
wait_for '[[ $(tr "\n" , < "$tmp/marks") == "$want" ]]' 20 || fail "Page Up: $(tr '\n' , < "$tmp/marks")"
wait_for '[[ $(title) == "VORKANT preview" ]]' 30 || fail "the title after Page Up: $(title)"
[[ $(grep -c "SB-MUSIC" "$tmp/out") == 1 ]] || fail "the question was asked again: $(cat "$tmp/out")"
stop
for f in preview1.sfx preview2.sfx preview3.sfx; do
  cmp -s "$build/data/$f" "$tmp/data/$f" || fail "$f not as it was after a jump back"
done
[[ ! -s $tmp/err ]] || fail "stderr: $(cat "$tmp/err")"

# --start lands at its part: every part before it is marked, run through unseen.
start --start credits
wait_for 'marked "burning credits"' 30 || fail "--start credits did not land: $(tr '\n' , < "$tmp/marks")"
stop
echo "viewer keys: ok"
