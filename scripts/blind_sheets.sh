#!/usr/bin/env bash
# Contact sheets of two data sets side by side for judging blind: for every
# part, OUT/NAME-1.png and OUT/NAME-2.png are the same frames from the two
# sets in an order drawn at random per part; OUT/key.txt says which is which
# (look at it only after judging).
#   scripts/blind_sheets.sh DATA_A DATA_B [OUT]
# DATA_A and DATA_B are folders holding the four files, e.g. two outputs of
# preview-mkdata from different commits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if (($# < 2 || $# > 3)); then
  echo "usage: scripts/blind_sheets.sh DATA_A DATA_B [OUT]" >&2
  exit 2
fi
a=$(realpath -- "$1")
b=$(realpath -- "$2")
dest=$(realpath -m -- "${3:-/tmp/preview-blind}")
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
"$root/scripts/contact_sheets.sh" "$work/A" "$a" > /dev/null
"$root/scripts/contact_sheets.sh" "$work/B" "$b" > /dev/null
mkdir -p -- "$dest"
{
  echo "A = $a"
  echo "B = $b"
} > "$dest/key.txt"
for sheet in "$work"/A/*.png; do
  name=$(basename "$sheet" .png)
  if ((RANDOM % 2)); then first=A second=B; else first=B second=A; fi
  cp -- "$work/$first/$name.png" "$dest/$name-1.png"
  cp -- "$work/$second/$name.png" "$dest/$name-2.png"
  echo "$name: 1 = $first, 2 = $second" >> "$dest/key.txt"
done
ls "$dest"
