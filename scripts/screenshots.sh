#!/usr/bin/env bash
# Makes the README's screenshots (docs/) with the capture tool: one frame of
# each part of the show at the window's 4:3 shape, 640x480. Columns are
# doubled; a row becomes 2.4 rows, an output row on the edge of two mixing
# them by how much of each it covers, as the window's own scaling does.
# Metadata is stripped, so the files only change when the pictures do.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
shots=(300:intro 1000:title-words 3300:dot-field 5440:dot-wave 6592:wave-wipe 6765:morph-sphere 7000:morph-cube
       7185:morph-torus 9516:burning-credits)
frames=$(printf '%s\n' "${shots[@]}" | cut -d: -f1 | paste -sd,)
(cd build/data && ../bin/preview-capture --answer n --key 200:esc --frames "$frames" --out "$out" > /dev/null)
mkdir -p docs
for s in "${shots[@]}"; do
  n=${s%%:*}
  name=${s#*:}
  convert "$out/$(printf 'frame-%06d.png' "$n")" -filter point -resize 1000% -filter box -resize '640x480!' \
    -strip "docs/$name.png"
done
ls docs
