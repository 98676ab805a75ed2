#!/usr/bin/env bash
# Runs the show under the sanitizers and fails on any report.
#   scripts/sanitize.sh [asan|tsan|suite|all]      (default all: asan and tsan)
# asan: an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan)
#   runs the whole show on the virtual host with preview-capture, with music
#   (soundtrack rendered) and without, the fault and fuzz-replay tests, and a
#   few seconds of the real host under Xvfb.
# tsan: a ThreadSanitizer build of the real host (build-tsan) runs the show
#   under Xvfb with the dummy sound driver for a few seconds, then gets SIGTERM
#   or SIGINT: it must end with 128 + the signal, with no report, and the
#   module files blank again.
# suite: every test of the suite in the ASan+UBSan build (longer).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
what=${1:-all}
jobs=$(nproc 2> /dev/null || echo 2)
failed=0

say() { echo "sanitize: $*"; }
fail() {
  say "FAIL: $*"
  failed=1
}

# Any sanitizer report in a log counts, whatever the exit code said.
check_log() {
  local log=$1 what=$2
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer|SUMMARY: [A-Za-z]+Sanitizer' "$log"; then
    fail "$what: sanitizer report"
    grep -E -A12 'ERROR: |runtime error:|WARNING: ThreadSanitizer' "$log" | head -n 60
  fi
}

# build PRESET TARGET...: CMakePresets.json's asan or tsan, into build-PRESET/.
build() {
  local preset=$1 dir=build-$1
  shift
  cmake --preset "$preset" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build --preset "$preset" -j"$jobs" --target "$@" > "$dir.build.log" 2>&1 ||
    { tail -n 40 "$dir.build.log"; return 1; }
  rm -f "$dir.configure.log" "$dir.build.log"
}

blank_headers() {
  local ok=0
  for m in preview1.sfx preview2.sfx preview3.sfx; do
    if [[ -n "$(head -c 1083 "$m" | tr -d '\0' | head -c 1)" ]]; then
      say "$m keeps a module header"
      ok=1
    fi
  done
  return $ok
}

# Starts the show with music, its answer piped in; sets show and feeder.
start_show() {
  local binary=$1 work=$2 log=$3
  rm -f "$work/keys"
  mkfifo "$work/keys"
  (sleep 1; printf y; sleep 60) > "$work/keys" &
  feeder=$!
  (cd "$work" && DISPLAY=$display SDL_AUDIODRIVER=dummy exec "$binary" < keys > "$log" 2>&1) &
  show=$!
}
# Waits for the show; fails unless it ended with the exit code wanted.
end_show() {
  local want=$1 log=$2 what=$3 work=$4
  wait "$show"
  local rc=$?
  kill "$feeder" 2> /dev/null
  wait "$feeder" 2> /dev/null
  if [[ $rc -ne $want ]]; then
    fail "$what: exit code $rc, not $want"
    tail -n 20 "$log"
  fi
  check_log "$log" "$what"
  (cd "$work" && blank_headers) || fail "$what: module header left on disk"
}
# Stopped with SIGTSTP mid-show and continued, then SIGTERM.
stop_continue_run() {
  local binary=$1 work=$2 log="$2/run-stop-continue.log"
  say "tsan: real host under Xvfb, SIGTSTP after 3 s, SIGCONT, SIGTERM"
  start_show "$binary" "$work" "$log"
  sleep 3
  kill -TSTP "$show" 2> /dev/null
  sleep 0.5
  kill -CONT "$show" 2> /dev/null
  sleep 1
  kill -TERM "$show" 2> /dev/null
  end_show 143 "$log" "tsan, stop and continue" "$work"
}
# The X server killed under the show: the program ends by itself with 71.
lost_display_run() {
  local binary=$1 work=$2 log="$2/run-lost-display.log"
  say "tsan: real host under Xvfb, the server killed after 4 s"
  start_show "$binary" "$work" "$log"
  sleep 4
  kill -KILL "$xvfb" 2> /dev/null
  wait "$xvfb" 2> /dev/null
  end_show 71 "$log" "tsan, display lost" "$work"
  grep -q 'display was lost' "$log" || fail "tsan, display lost: no word of it"
}

run_asan() {
  say "building build-asan (AddressSanitizer + UndefinedBehaviorSanitizer)"
  build asan preview preview-capture data startup_faults_test show_faults_test \
    file_faults_test module_lock_test \
    fuzz_regression_test || { fail "asan build"; return; }
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  local work
  work=$(mktemp -d /tmp/preview-sanitize-XXXXXX)
  cp build-asan/data/preview.gfx build-asan/data/preview?.sfx "$work/"
  (cd "$work" && md5sum preview.gfx preview?.sfx > ../"$(basename "$work")".md5)
  for answer in y n; do
    say "whole show on the virtual host, music $answer"
    (cd "$work" && "$root/build-asan/bin/preview-capture" --answer "$answer" --key 140:esc \
      --audio "$work/show.wav" > "$work/capture-$answer.log" 2>&1)
    local rc=$?
    [[ $rc -eq 0 ]] || fail "whole show (music $answer) exit code $rc"
    check_log "$work/capture-$answer.log" "whole show (music $answer)"
    grep -q 'Write to us' "$work/capture-$answer.log" || fail "whole show (music $answer): no end screen"
    (cd "$work" && md5sum --quiet -c ../"$(basename "$work")".md5) || fail "data files changed by the show"
  done
  for t in startup_faults_test show_faults_test file_faults_test module_lock_test fuzz_regression_test; do
    say "$t"
    "build-asan/bin/$t" > "$work/$t.log" 2>&1 || fail "$t (see $work/$t.log)"
    check_log "$work/$t.log" "$t"
  done
  # The real host too; leaks inside the system's display and bus libraries
  # are theirs, not the show's.
  printf 'leak:libdbus\nleak:libX11\nleak:libSDL2\n' > "$work/lsan.supp"
  export LSAN_OPTIONS=suppressions=$work/lsan.supp:print_suppressions=0
  if start_xvfb "$work"; then
    real_run "$root/build-asan/bin/preview" "$work" 6 TERM dummy asan
    stop_xvfb
  fi
  [[ $failed -eq 0 ]] && rm -rf "$work" "$work.md5"
}

# Starts an Xvfb of our own; sets xvfb (its pid) and display.
start_xvfb() {
  local work=$1
  if ! command -v Xvfb > /dev/null; then
    fail "Xvfb is missing (apt-get install xvfb)"
    return 1
  fi
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  if [[ ! -s "$work/display" ]]; then
    fail "Xvfb did not start"
    kill "$xvfb" 2> /dev/null
    return 1
  fi
  display=":$(head -n 1 "$work/display")"
}

stop_xvfb() {
  kill "$xvfb" 2> /dev/null
  wait "$xvfb" 2> /dev/null
}

# The real host in $work, answered Y at the question, ended by signal $sig
# after $secs seconds: it must end with 128 + the signal and no sanitizer
# report, and leave the module files blank. audio "none": no sound device.
real_run() {
  local binary=$1 work=$2 secs=$3 sig=$4 audio=$5 what=$6
  say "$what: real host under Xvfb, music on, sound $audio, SIG$sig after $secs s"
  local log="$work/run-$sig-$secs-$audio.log"
  rm -f "$work/keys"
  mkfifo "$work/keys"
  (sleep 1; printf y; sleep 60) > "$work/keys" &
  local feeder=$!
  local driver=dummy
  [[ $audio == none ]] && driver=no-such-device
  (cd "$work" && DISPLAY=$display SDL_AUDIODRIVER=$driver exec "$binary" < keys > "$log" 2>&1) &
  local show=$!
  sleep "$secs"
  kill -s "$sig" "$show" 2> /dev/null
  wait "$show"
  local rc=$?
  kill "$feeder" 2> /dev/null
  wait "$feeder" 2> /dev/null
  local want=$((128 + $(kill -l "$sig")))
  if [[ $rc -ne $want ]]; then
    fail "$what, SIG$sig after $secs s: exit code $rc, not $want"
    tail -n 20 "$log"
  fi
  check_log "$log" "$what, SIG$sig"
  if [[ $audio == none ]] && ! grep -q 'no sound device' "$log"; then
    fail "$what without a sound device: no notice"
  fi
  (cd "$work" && blank_headers) || fail "$what, SIG$sig after $secs s: module header left on disk"
}

run_tsan() {
  say "building build-tsan (ThreadSanitizer, real host)"
  build tsan preview data || { fail "tsan build"; return; }
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  local work
  work=$(mktemp -d /tmp/preview-tsan-XXXXXX)
  cp build-tsan/data/preview.gfx build-tsan/data/preview?.sfx "$work/"
  start_xvfb "$work" || return
  # In the intro (module 1 just loaded), in the title words, at the question,
  # and once with no sound device at all (the show runs silently).
  real_run "$root/build-tsan/bin/preview" "$work" 4 TERM dummy tsan
  real_run "$root/build-tsan/bin/preview" "$work" 9 INT dummy tsan
  real_run "$root/build-tsan/bin/preview" "$work" 0.5 TERM dummy tsan
  real_run "$root/build-tsan/bin/preview" "$work" 5 TERM none tsan
  stop_continue_run "$root/build-tsan/bin/preview" "$work"
  # Last: the display goes away under the show (Xvfb killed), exit 71.
  lost_display_run "$root/build-tsan/bin/preview" "$work"
  stop_xvfb
  [[ $failed -eq 0 ]] && rm -rf "$work"
}

# The whole test suite in the ASan+UBSan build.
run_suite() {
  say "building every test in build-asan"
  build asan all || { fail "asan build of the tests"; return; }
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  local supp
  supp=$(mktemp /tmp/preview-lsan-XXXXXX)
  printf 'leak:libdbus\nleak:libX11\nleak:libSDL2\n' > "$supp"
  export LSAN_OPTIONS=suppressions=$supp:print_suppressions=0
  say "test suite under ASan+UBSan"
  ctest --test-dir build-asan -j"$jobs" --output-on-failure > build-asan/suite.log 2>&1 ||
    { fail "test suite under ASan+UBSan (see build-asan/suite.log)"; grep -E 'Failed|runtime error' build-asan/suite.log | head -n 20; }
  check_log build-asan/suite.log "test suite"
  rm -f "$supp"
}

case $what in
  asan) run_asan ;;
  tsan) run_tsan ;;
  suite) run_suite ;;
  all)
    run_asan
    run_tsan
    ;;
  *)
    echo "usage: scripts/sanitize.sh [asan|tsan|suite|all]" >&2
    exit 2
    ;;
esac
if [[ $failed -ne 0 ]]; then
  say "sanitizer run FAILED"
  exit 1
fi
say "clean"
