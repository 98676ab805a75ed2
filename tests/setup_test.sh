#!/usr/bin/env bash
# scripts/setup.sh before it builds anything, with the package tools replaced
# by stand-ins on PATH: `setup_test.sh CASE SOURCE_DIR`.
#   no-root    every package missing, not root, no usable sudo: the exact
#              apt-get line for the show's packages (and with --test, the
#              test packages too), exit 77
#   lock-wait  the package lists are locked by another apt for a while:
#              setup.sh waits and goes on, and passes a lock timeout to apt-get
#   npm        --test asks for Debian's npm only when no npm is on PATH (a
#              Node.js of the machine's own brings one, which Debian's would
#              conflict with); the show never needs it
#   sudo-env   not root, through a sudo that resets the environment as
#              Debian's does: apt-get still gets DEBIAN_FRONTEND=noninteractive
#   usage      a bad argument: exit 2
set -euo pipefail
case_name=$1
setup=$2/scripts/setup.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir "$tmp/bin"
stub() {
  printf '#!/bin/sh\n%s\n' "$2" > "$tmp/bin/$1"
  chmod +x "$tmp/bin/$1"
}
stub dpkg-query 'exit 1'
stub sudo 'exit 1'

case "$case_name" in
  no-root)
    stub id 'echo 1000'
    stub apt-get "echo \"\$*\" >> '$tmp/apt-calls'; exit 0"
    for mode in "" --test; do
      status=0
      PATH=$tmp/bin:$PATH bash "$setup" $mode < /dev/null > "$tmp/out" 2> "$tmp/err" || status=$?
      ((status == 77)) || { cat "$tmp/err"; fail "setup.sh $mode ended with $status, not 77"; }
      line=$(grep -E '^ +apt-get ' "$tmp/err") || { cat "$tmp/err"; fail "no apt-get line"; }
      want="build-essential cmake pkg-config libsdl2-dev libx11-dev libxmp-dev libpng-dev console-data"
      [[ $line == "  apt-get update && apt-get install -y --no-install-recommends $want"* ]] ||
        fail "setup.sh $mode printed: $line"
      if [[ $mode == --test ]]; then
        for p in libgtest-dev libbenchmark-dev xvfb appstream debhelper help2man file lintian; do [[ $line == *" $p"* ]] || fail "no $p in: $line"; done
      else
        [[ $line != *libgtest-dev* && $line != *libbenchmark-dev* ]] || fail "the show's line has test packages: $line"
      fi
    done
    [[ ! -e $tmp/apt-calls ]] || fail "apt-get was run: $(cat "$tmp/apt-calls")"
    ;;
  lock-wait)
    # Root; the first update finds the lists locked, the second gets them;
    # the install then fails, so that nothing is built.
    stub id 'echo 0'
    cat > "$tmp/bin/apt-get" << EOF
#!/bin/sh
echo "\$*" >> '$tmp/apt-calls'
case "\$*" in
  *" update "*|*" update")
    if [ ! -e '$tmp/unlocked' ]; then
      touch '$tmp/unlocked'
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
      exit 100
    fi ;;
  *" install "*) exit 100 ;;
esac
exit 0
EOF
    chmod +x "$tmp/bin/apt-get"
    status=0
    PATH=$tmp/bin:$PATH bash "$setup" < /dev/null > "$tmp/out" 2> "$tmp/err" || status=$?
    ((status == 100)) || { cat "$tmp/out" "$tmp/err"; fail "setup.sh ended with $status, not apt-get's 100"; }
    grep -q "Waiting for another package manager" "$tmp/out" || fail "no word about the wait"
    [[ $(grep -c ' update' "$tmp/apt-calls") == 2 ]] || fail "update not tried again: $(cat "$tmp/apt-calls")"
    grep -q ' install ' "$tmp/apt-calls" || fail "no install after the lock was free"
    if grep -v -- '-o DPkg::Lock::Timeout=' "$tmp/apt-calls"; then fail "apt-get run without a lock timeout"; fi
    ;;
  npm)
    # A PATH of stand-ins and the few tools setup.sh needs before it stops
    # at 77, so that the machine's own npm is not on it.
    stub id 'echo 1000'
    for tool in dirname grep; do ln -s "$(command -v "$tool")" "$tmp/bin/$tool"; done
    bash=$(command -v bash)
    # MODE ("-" for none), whether an npm is on PATH, whether the apt-get line
    # must name Debian's npm.
    while read -r mode npm want; do
      args=()
      [[ $mode == - ]] || args=("$mode")
      rm -f "$tmp/bin/npm"
      if [[ $npm == own ]]; then stub npm 'exit 0'; fi
      status=0
      PATH=$tmp/bin "$bash" "$setup" "${args[@]}" < /dev/null > "$tmp/out" 2> "$tmp/err" || status=$?
      ((status == 77)) || { cat "$tmp/err"; fail "setup.sh $mode ended with $status, not 77"; }
      line=$(grep -E '^ +apt-get ' "$tmp/err") || { cat "$tmp/err"; fail "no apt-get line"; }
      has=no
      [[ "$line " == *" npm "* ]] && has=yes
      [[ $has == "$want" ]] || fail "setup.sh $mode, npm on PATH: $npm; Debian's npm asked for: $has, not $want: $line"
    done << 'CASES'
--test none yes
--test own  no
-      none no
CASES
    ;;
  sudo-env)
    stub id 'echo 1000'
    # sudo -n true answers yes; a command runs with only PATH, as env_reset leaves it.
    # shellcheck disable=SC2016 # expanded by the stand-in itself
    stub sudo 'if [ "$1" = -n ]; then exit 0; fi; exec env -i PATH="$PATH" "$@"'
    stub apt-get "echo \"\${DEBIAN_FRONTEND:-unset} \$*\" >> '$tmp/apt-calls'; case \"\$*\" in *install*) exit 100;; esac"
    status=0
    PATH=$tmp/bin:$PATH bash "$setup" < /dev/null > "$tmp/out" 2> "$tmp/err" || status=$?
    ((status == 100)) || { cat "$tmp/out" "$tmp/err"; fail "setup.sh ended with $status, not apt-get's 100"; }
    grep -q ' install ' "$tmp/apt-calls" || fail "no install: $(cat "$tmp/apt-calls")"
    if grep -v '^noninteractive ' "$tmp/apt-calls"; then fail "apt-get run through sudo without DEBIAN_FRONTEND"; fi
    ;;
  usage)
    status=0
    bash "$setup" --bogus > /dev/null 2> "$tmp/err" || status=$?
    ((status == 2)) || fail "setup.sh --bogus ended with $status, not 2"
    grep -q "usage: scripts/setup.sh \[--test\]" "$tmp/err" || fail "no usage line"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "setup.sh $case_name: ok"
