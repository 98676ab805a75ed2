#!/usr/bin/env bash
# The page's real-time tests (tests/web/realtime_test.mjs: the sound as the
# AudioWorklet played it against the native soundtrack, every part's first
# picture against the native timeline) run again and again with the machine
# loaded: one busy loop per two cores beside them.
#
#   bench/web_realtime_repeat.sh [RUNS] [ENGINE...]
#
# RUNS (5) times in each ENGINE (chromium firefox webkit); prints each run's
# result and a line per engine, and exits 1 when a run failed. Needs the
# native build (build/) and the page (scripts/web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
if ! [[ $runs =~ ^[1-9][0-9]{0,2}$ ]]; then
  echo "usage: bench/web_realtime_repeat.sh [RUNS] [ENGINE...]" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))
engines=("$@")
((${#engines[@]})) || engines=(chromium firefox webkit)
for e in "${engines[@]}"; do
  case $e in
    chromium | firefox | webkit) ;;
    *)
      echo "web_realtime_repeat.sh: no engine \"$e\" (chromium, firefox, webkit)" >&2
      exit 2
      ;;
  esac
done

loads=()
log=$(mktemp)
# The busy loops end with the script, by their own ids.
trap 'kill "${loads[@]}" 2> /dev/null || true; rm -f "$log"' EXIT
cores=$(nproc 2> /dev/null || echo 2)
for ((i = 0; i < (cores + 1) / 2; ++i)); do
  bash -c 'while :; do :; done' &
  loads+=($!)
done
echo "load: ${#loads[@]} busy loops on $cores cores"

failed=0
for e in "${engines[@]}"; do
  passed=0
  for ((r = 1; r <= runs; ++r)); do
    if PREVIEW_ENGINE=$e node tests/web/realtime_test.mjs > "$log" 2>&1; then
      passed=$((passed + 1))
      echo "$e run $r: passed"
    else
      failed=1
      echo "$e run $r: FAILED"
      grep -v '^ *at ' "$log" | sed 's/^/  /' | head -20
    fi
    grep -E 'half-seconds|pieces of sound|animation frames late|never shown' "$log" | sed 's/^/  /' || true
  done
  echo "$e: $passed of $runs runs passed under load"
done
exit "$failed"
