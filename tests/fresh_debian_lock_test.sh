#!/usr/bin/env bash
# shellcheck disable=SC2016 # the stand-ins' texts are scripts, expanded when they run
# Two runs of scripts/fresh_debian_test.sh at once, with debootstrap, git and
# chroot stood in for (`fresh_debian_lock_test.sh SOURCE_DIR`): the stand-in
# for the fresh system's apt holds the lock of its package folder, as apt
# does, while the other run's does the same. Both runs must pass, and what
# each fetched must reach the shared cache. Needs root (77 otherwise), as the
# script itself does.
set -euo pipefail
source_dir=$1
[[ $(id -u) -eq 0 ]] || {
  echo "needs root" >&2
  exit 77
}
unshare --mount --propagation private true 2> /dev/null || {
  echo "cannot make a mount namespace here" >&2
  exit 77
}
tmp=$(mktemp -d)
trap 'rm -rf --one-file-system "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir -p "$tmp/bin" "$tmp/barrier" "$tmp/shared" "$tmp/work" "$tmp/host-packages"
echo host > "$tmp/host-packages/host_1.deb"
stub() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" > "$tmp/bin/$1"
  chmod +x "$tmp/bin/$1"
}
# A root with the folders the script mounts and copies into, and a package
# fetched into the cache folder it is given.
stub debootstrap '
for a; do case $a in --cache-dir=*) cache=${a#*=} ;; esac; done
root=${@: -2:1}
mkdir -p "$root"/{proc,sys,dev,var/cache/apt/archives,etc/apt/sources.list.d,etc/ssl,usr/sbin,root,tmp}
echo base > "$cache/base_$$.deb"'
stub git '
case " $* " in
  *" rev-parse "*) echo 0123abc ;;
  *" log "*) echo "a commit" ;;
  *" clone "*) mkdir -p "${@: -1}" ;;
esac'
# The fresh system: ./test takes the package lock (as apt-get does) and
# holds it until both runs hold theirs; ./run --help prints a usage.
stub chroot '
root=$1 command=${@: -1}
case $command in
  *"./test"*)
    exec 8> "$root/var/cache/apt/archives/lock"
    flock -n 8 || { echo "E: Could not get lock $root/var/cache/apt/archives/lock" >&2; exit 100; }
    [[ -f $root/var/cache/apt/archives/host_1.deb ]] || { echo "E: the cache was not seeded" >&2; exit 100; }
    touch "$BARRIER/$$"
    for _ in $(seq 600); do
      (($(find "$BARRIER" -type f | wc -l) >= 2)) && break
      sleep 0.1
    done
    echo fetched > "$root/var/cache/apt/archives/fetched_$$.deb"
    ;;
  *"./run --help"*) echo "usage: preview [--help]" > "$root/tmp/help.txt"; cat "$root/tmp/help.txt" ;;
esac'

run() {
  # The machine's own packages are left out: only the runs' own are linked.
  PATH="$tmp/bin:$PATH" BARRIER="$tmp/barrier" FRESH_DEBIAN_CACHE="$tmp/shared" TMPDIR="$tmp/work" \
    FRESH_DEBIAN_HOST_PACKAGES="$tmp/host-packages" \
    "$source_dir/scripts/fresh_debian_test.sh" > "$tmp/run$1.log" 2>&1
}
run 1 &
first=$!
run 2 &
second=$!
status1=0 status2=0
wait "$first" || status1=$?
wait "$second" || status2=$?
((status1 == 0)) || { cat "$tmp/run1.log" >&2; fail "the first run ended with $status1"; }
((status2 == 0)) || { cat "$tmp/run2.log" >&2; fail "the second run ended with $status2"; }
(($(find "$tmp/shared" -name 'fetched_*.deb' | wc -l) == 2)) || fail "the shared cache lacks what the runs fetched"
(($(find "$tmp/shared" -name 'base_*.deb' | wc -l) == 2)) || fail "the shared cache lacks what debootstrap fetched"
[[ -f $tmp/shared/host_1.deb ]] || fail "the shared cache lacks the machine's own packages"
[[ -z $(find "$tmp/work" -mindepth 1 -maxdepth 1) ]] || fail "a run left its folder: $(ls "$tmp/work")"
echo "two runs at once both pass"
