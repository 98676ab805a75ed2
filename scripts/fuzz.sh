#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs both side by side for a while.
#   scripts/fuzz.sh [SECONDS]      (default 600 per target)
# The committed seeds in fuzz/corpus/<target>/ are read, new inputs go to
# build-fuzz/corpus/<target>/, crashes to build-fuzz/crashes/. A crash worth
# keeping goes into tests/fixtures/fuzz/<target>/, where the regression test
# replays it in every build.
#   PREVIEW_FUZZ_DATA  the data set the show target patches (default build/data)
#   FUZZ_WORKERS       processes per target (default 1; more with -fork)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
workers=${FUZZ_WORKERS:-1}
fork=()
if ((workers > 1)); then fork=(-fork="$workers" -ignore_crashes=1); fi
export PREVIEW_FUZZ_DATA=${PREVIEW_FUZZ_DATA:-$PWD/build/data}
if [[ ! -f "$PREVIEW_FUZZ_DATA/preview.gfx" ]]; then ./scripts/setup.sh; fi
if ! command -v clang++ > /dev/null; then
  sudo=(); [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get install -y -qq clang
fi
(cd fuzz && cmake --preset fuzz > /dev/null && cmake --build --preset fuzz -j"$(nproc)" --target fuzz_picture fuzz_show_start > /dev/null)

mkdir -p build-fuzz/crashes
run() {
  local target=$1 seeds=$2
  mkdir -p "build-fuzz/corpus/$target"
  ./build-fuzz/"$target" -max_total_time="$seconds" -artifact_prefix="build-fuzz/crashes/$target-" \
    -print_final_stats=1 "${fork[@]}" "${@:3}" "build-fuzz/corpus/$target" "$seeds" > "build-fuzz/$target.log" 2>&1 &
}
run fuzz_picture fuzz/corpus/picture -max_len=70000
run fuzz_show_start fuzz/corpus/gfx -max_len=4096 -timeout=60
status=0
wait

for t in fuzz_picture fuzz_show_start; do
  log="build-fuzz/$t.log"
  # One process prints final stats; -fork prints a running count instead.
  runs=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' ||
    grep -ao '^#[0-9]*:' "$log" | tail -n 1 | tr -d '#:')
  secs=$(grep -ao 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' ||
    grep -ao 'exiting: [0-9]* time: [0-9]*s' "$log" | grep -o '[0-9]*s$' | tr -d s)
  echo "== $t: $runs inputs in $secs s; corpus $(find "build-fuzz/corpus/$t" -maxdepth 1 -type f -printf . | wc -c) files"
  if grep -qE 'ERROR: |runtime error:|==[0-9]+==|deadly signal' "$log"; then
    status=1
    grep -E 'ERROR: |runtime error:|SUMMARY|Test unit written' "$log" | head -n 20
  fi
done
ls build-fuzz/crashes/* 2> /dev/null && status=1
exit $status
