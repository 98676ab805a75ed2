#!/usr/bin/env bash
# Makes a contact sheet of each part of the show in motion (twelve frames
# each, captured by the capture tool) for looking at: NAME.png in the folder
# given (default /tmp/preview-sheets), from the data set in DATA (default
# the build's, build/data).
#   scripts/contact_sheets.sh [OUT [DATA]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=$(realpath -m -- "${1:-/tmp/preview-sheets}")
data=$(realpath -- "${2:-$root/build/data}")
capture=$root/build/bin/preview-capture
for f in preview.gfx preview1.sfx preview2.sfx preview3.sfx; do
  [[ -f $data/$f ]] || { echo "contact_sheets.sh: $data has no $f" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
# The show writes into its module files while it runs: it plays from a copy.
mkdir "$work/data" "$work/frames"
cp -- "$data"/preview.gfx "$data"/preview?.sfx "$work/data/"
# name:first:step, frames first, first + step, ... (twelve of them)
parts=(intro:100:30 title-words:700:150 dot-field:3000:6 dot-wave:5530:9 wave-wipe:6590:4
       morph-sphere:6760:1 morph-cube:7000:5 morph-torus:7180:5 morph-letter:7380:5 burning-credits:9480:6)
list=()
for p in "${parts[@]}"; do
  IFS=: read -r _ first step <<< "$p"
  for k in $(seq 0 11); do list+=("$((first + k * step))"); done
done
(cd "$work/data" && "$capture" --answer n --key 20000:esc \
  --frames "$(printf '%s\n' "${list[@]}" | sort -n | uniq | paste -sd,)" --out "$work/frames" > /dev/null)
mkdir -p -- "$dest"
for p in "${parts[@]}"; do
  IFS=: read -r name first step <<< "$p"
  files=()
  for k in $(seq 0 11); do files+=("$work/frames/$(printf 'frame-%06d.png' "$((first + k * step))")"); done
  # 320x200 shown at the window's 4:3 shape, pixels kept sharp.
  montage "${files[@]}" -filter point -resize '320x240!' -tile 4x -geometry +2+2 -background '#222' \
    -label '' "$dest/$name.png"
done
ls "$dest"
