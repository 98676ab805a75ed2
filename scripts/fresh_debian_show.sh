#!/usr/bin/env bash
# The show started for real, as a user starts it, under an X server of its
# own: `scripts/fresh_debian_show.sh [COMMAND ARG...]` (default: ./run, from
# the top of the checkout). scripts/fresh_debian_test.sh runs it in the fresh
# system after ./test, which brought Xvfb and xdotool. It answers N to the
# music question, waits for the title words (the show's part marks, on the
# descriptor PREVIEW_MARK_FD names) and for the window, presses Escape in the
# window and expects the end screen's exit status, 0. Every wait is on an
# event, bounded; a step that does not come ends it with 1, after printing
# what the show said. Exit status: 0 passed; 1 failed; 77 no Xvfb or xdotool.
# shellcheck disable=SC2016 # wait_for's tests are expanded when it evaluates them
set -euo pipefail
cd "$(dirname "$0")/.."
(($#)) || set -- ./run
for tool in Xvfb xdotool; do
  command -v "$tool" > /dev/null || {
    echo "fresh_debian_show.sh: $tool is missing (./test installs it)" >&2
    exit 77
  }
done

tmp=$(mktemp -d)
xvfb=
show=
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  set +e
  # ./run execs the program, so $show is the show itself; timeout passes the
  # signal on.
  if [[ -n $show ]]; then kill -TERM "$show" 2> /dev/null; fi
  if [[ -n $xvfb ]]; then kill -TERM "$xvfb" 2> /dev/null; fi
  exec 4>&-
  wait 2> /dev/null
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
fail() {
  echo "fresh_debian_show.sh: $*" >&2
  echo "--- what the show printed ---" >&2
  cat "$tmp/out" "$tmp/err" >&2 2> /dev/null
  echo "--- its part marks: $(tr '\n' , < "$tmp/marks" 2> /dev/null)" >&2
  exit 1
}
alive() { [[ -n $show ]] && kill -0 "$show" 2> /dev/null; }
# Polls a test (evaluated) for up to limit seconds; gives up at once when the
# show has ended, unless told that it may have.
wait_for() {
  local limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    if eval "$1"; then return 0; fi
    [[ ${3:-} == ended ]] || alive || return 1
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3> "$tmp/display" > /dev/null 2>&1 &
xvfb=$!
wait_for '[[ -s $tmp/display ]]' 60 ended || fail "Xvfb gave no display"
DISPLAY=:$(head -n1 "$tmp/display")
export DISPLAY

# The answer goes in before the show starts; the pipe stays open (the test
# holds it), so the end of input never ends the show.
mkfifo "$tmp/in"
exec 4<> "$tmp/in"
printf n >&4
: > "$tmp/marks"
# ./run first brings the build up to date (seconds after ./test), so the
# bound covers that as well as the show.
env -u PREVIEW_DATA -u WAYLAND_DISPLAY HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy \
  PREVIEW_MARK_FD=3 timeout -k 5 600 "$@" < "$tmp/in" > "$tmp/out" 2> "$tmp/err" 3> "$tmp/marks" &
show=$!
started=$SECONDS

wait_for 'grep -q "SB-MUSIC" "$tmp/out"' 600 || fail "the music question was not asked"
wait_for 'grep -qx "title words" "$tmp/marks"' 120 || fail "the show did not reach the title words"
window() { xdotool search --onlyvisible --name 'VORKANT preview' 2> /dev/null | head -n1; }
wait_for '[[ -n $(window) ]]' 60 || fail "no window of the show's on $DISPLAY"
echo "fresh_debian_show.sh: the question asked, the window open at the title words after $((SECONDS - started)) s"
timeout 30 xdotool windowfocus --sync "$(window)" key Escape || fail "xdotool could not press Escape in the window"
wait_for '! alive' 60 ended || fail "the show did not end after Escape"
status=0
wait "$show" || status=$?
show=
((status == 0)) || fail "the show ended with $status after Escape, not 0"
grep -qx "end" "$tmp/marks" && fail "the show ran to its end: Escape was not taken"
echo "fresh_debian_show.sh: Escape ended the show with 0"
