#!/usr/bin/env bash
# Makes the README's screenshots (docs/) with the capture tool: one frame of
# each part of the show, doubled in size with square pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
shots=(300:intro 1000:title-words 3000:dot-field 6000:dot-wave 6600:wave-wipe 6760:morph-sphere 6990:morph-cube 7200:morph-torus 10000:burning-credits)
frames=$(printf '%s\n' "${shots[@]}" | cut -d: -f1 | paste -sd,)
(cd build/data && ../bin/preview-capture --answer n --key 200:esc --frames "$frames" --out "$out" > /dev/null)
mkdir -p docs
for s in "${shots[@]}"; do
  n=${s%%:*}
  name=${s#*:}
  convert "$out/$(printf 'frame-%06d.png' "$n")" -filter point -resize 200% "docs/$name.png"
done
ls docs
