#!/usr/bin/env bash
# ./run with the set-up and the program stood in for: `run_script_test.sh
# SOURCE_DIR`. run plays in the build's data folder, so a relative --data (in
# any spelling getopt takes) must reach the program as the folder the user
# meant, from where run was started; everything else goes through unchanged.
set -euo pipefail
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir -p "$tmp/tree/scripts" "$tmp/tree/build/bin" "$tmp/tree/build/data" "$tmp/user/mine"
cp "$source_dir/run" "$tmp/tree/run"
printf '#!/bin/sh\nexit 0\n' > "$tmp/tree/scripts/setup.sh"
# The stand-in program: its folder, then each argument on a line of its own.
# shellcheck disable=SC2016 # the stand-in's own "$@"
printf '#!/bin/sh\npwd\nfor a in "$@"; do printf "%%s\\n" "$a"; done\n' > "$tmp/tree/build/bin/preview"
chmod +x "$tmp/tree/run" "$tmp/tree/scripts/setup.sh" "$tmp/tree/build/bin/preview"

check() {
  local expected=$1
  shift
  local got
  got=$(cd "$tmp/user" && ./../tree/run "$@") || fail "run $* exited $?"
  [[ $got == "$expected" ]] || fail "run $*: got [$got], expected [$expected]"
}
data=$tmp/tree/build/data
check "$data"
check "$data"$'\n'"--data"$'\n'"$tmp/user/mine" --data mine
check "$data"$'\n'"--data=$tmp/user/mine" --data=mine
check "$data"$'\n'"--dat"$'\n'"$tmp/user/mine"$'\n'"--music" --dat mine --music
check "$data"$'\n'"--data"$'\n'"/abs/set" --data /abs/set
check "$data"$'\n'"--data=" --data=
# A value of another option, and operands after --, are not folders to fix.
check "$data"$'\n'"--window"$'\n'"--data"$'\n'"x" --window --data x
check "$data"$'\n'"--"$'\n'"--data"$'\n'"x" -- --data x
echo "run passes its arguments as meant"
