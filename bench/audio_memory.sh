#!/usr/bin/env bash
# The capture tool's peak memory with --audio, for a run LONG times as long
# as an anchor run of SECONDS beside it: the sound file is written as it is
# rendered, so the ratio stays near 1 however long the run.
#
#   bench/audio_memory.sh [BUILD_DIR] [SECONDS] [LONG]
#
# Defaults: build, 600, 8. Needs /usr/bin/time (Debian: apt-get install time).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
seconds="${2:-600}"
long="${3:-8}"
capture="$build/bin/preview-capture"
[[ -x "$capture" ]] || { echo "build $capture first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time" >&2; exit 1; }

work="$(mktemp -d /tmp/preview-audio-memory-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$build"/data/* "$work/"
cd "$work"

# Peak resident memory in kB of one run until this many seconds.
peak() {
  /usr/bin/time -f '%M' -o rss.txt "$capture" --answer y --until "$1" --audio out.wav >/dev/null 2>err.txt ||
    { cat err.txt >&2; exit 1; }
  cat rss.txt
}

anchor=$(peak "$seconds")
longer=$(peak $((seconds * long)))
printf 'machine: %s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s s of soundtrack: %s kB peak; %s s: %s kB peak; ratio %s\n' "$seconds" "$anchor" \
  $((seconds * long)) "$longer" "$(awk -v a="$anchor" -v b="$longer" 'BEGIN { printf "%.2f", b / a }')"
