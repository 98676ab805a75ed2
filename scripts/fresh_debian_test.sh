#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12, as a new user gets them:
# makes a minimal system with debootstrap (--variant=minbase bookworm) in a
# temporary folder, clones this checkout's committed HEAD into it and runs,
# as root inside it, `./test`, `./run --help` and then `./run` itself, under
# an Xvfb of its own (scripts/fresh_debian_show.sh: the music question, the
# window at the title words, Escape). It prints first what apt would install
# for each command (count, download, disk) and then each step's time. Exit
# status: that of the first command that failed (0: all passed); 77 when it
# cannot run here (not root, no debootstrap or git); 2 for a bad argument.
#
#   scripts/fresh_debian_test.sh [--keep]    (--keep: leave the folder for a look)
#
# Only what a user's own machine would also have is carried in: the package
# sources (Debian's only, so that the same mirror is used; debootstrap takes
# its first bookworm URI), the machine's CA bundle and npm settings, and the
# network's resolv.conf and hosts. The packages downloaded are kept between
# runs in FRESH_DEBIAN_CACHE (default /var/cache/fresh-debian-test), seeded
# with hard links to the machine's own /var/cache/apt/archives (or
# FRESH_DEBIAN_HOST_PACKAGES): the fresh
# system still installs every package, it just does not fetch it again. Each
# run's apt and debootstrap work in a package folder of the run's own, made
# of hard links to that cache, and the packages they fetched are linked back
# into it at the end: neither the host's apt nor another run at the same time
# ever waits for this run's locks (the cache itself is held only for the few
# seconds of linking, under a lock that waits).
#
# Why the CA bundle goes to /etc/ssl/host-ca.pem: on a network whose HTTPS
# goes through an inspecting proxy the machine's bundle trusts the proxy's
# CA. Copied to /etc/ssl/certs/ca-certificates.crt it would not last: the
# ca-certificates package (git, nodejs and npm pull it in) rebuilds that file
# from Debian's own set and drops the proxy's CA, and npm then fails with
# SELF_SIGNED_CERT_IN_CHAIN. So it is copied to a path that no package
# manages, npm's cafile lines are pointed there, and NODE_EXTRA_CA_CERTS,
# SSL_CERT_FILE and REQUESTS_CA_BUNDLE name it for the commands run inside.
# On an ordinary network the copy is just Debian's own bundle.
#
# Mounts (proc, sys, a devpts of its own, /dev/shm, the package cache) are
# made in a mount namespace of their own (unshare), so they vanish with its
# last process even if this script is killed; on EXIT, INT, TERM and HUP the
# clean-up also ends whatever still runs inside, unmounts lazily anything
# still visible, and removes the folder only when nothing under it is mounted
# (and then without crossing into another file system).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

keep=0
case "${1:-}" in
  "") ;;
  --keep) keep=1 ;;
  --inside) ;; # the part that runs in the mount namespace, below
  *)
    echo "usage: scripts/fresh_debian_test.sh [--keep]" >&2
    exit 2
    ;;
esac

ca_inside=/etc/ssl/host-ca.pem
path_inside=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

say() { printf '\n== %s: %s\n' "$(date -u +%H:%M:%S)" "$*"; }

# --- Inside the mount namespace: mount, run the two commands. -----------------
if [[ ${1:-} == --inside ]]; then
  root=$2 cache=$3
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mkdir -p "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  # Chromium and Xvfb share memory through /dev/shm.
  mount -t tmpfs -o mode=1777,size=4g shm "$root/dev/shm"
  mount --bind "$cache" "$root/var/cache/apt/archives"
  in_root() {
    chroot "$root" /usr/bin/env -i PATH="$path_inside" HOME=/root USER=root LOGNAME=root \
      TERM="${TERM:-dumb}" LANG=C.UTF-8 \
      NODE_EXTRA_CA_CERTS="$ca_inside" SSL_CERT_FILE="$ca_inside" REQUESTS_CA_BUNDLE="$ca_inside" \
      /bin/bash -c "$1" < /dev/null
  }
  # What each command will install, as apt counts it, before either runs:
  # setup.sh's own lists, read from it (npm: none is on a fresh PATH).
  # shellcheck disable=SC2016 # expanded by the fresh system's shell
  in_root 'cd /root/preview && apt-get update -qq &&
    eval "$(sed -n "/^show_packages=(/p; /^test_packages=(/,/^)/p" scripts/setup.sh)" &&
    for what in run test; do
      set -- "${show_packages[@]}"
      [[ $what == test ]] && set -- "$@" "${test_packages[@]}" npm
      echo "./$what would install:"
      apt-get install --assume-no --no-install-recommends "$@" 2>&1 | grep -E "newly installed|^Need to get|^After this" || true
    done' || echo "fresh_debian_test.sh: could not count the packages (left out)"
  say "./test in the fresh system (as root, $(nproc) cores, load $(cut -d" " -f1-3 /proc/loadavg))"
  start=$SECONDS
  status=0
  in_root 'cd /root/preview && ./test' || status=$?
  say "./test ended with $status after $((SECONDS - start)) s"
  ((status == 0)) || exit "$status"
  say "./run --help in the fresh system"
  start=$SECONDS
  # shellcheck disable=SC2016 # expanded by the fresh system's shell
  in_root 'cd /root/preview && ./run --help > /tmp/help.txt; status=$?; cat /tmp/help.txt; exit $status' || status=$?
  say "./run --help ended with $status after $((SECONDS - start)) s"
  ((status == 0)) || exit "$status"
  grep -q -- '--help' "$root/tmp/help.txt" || {
    echo "fresh_debian_test.sh: ./run --help printed no usage" >&2
    exit 1
  }
  say "./run in the fresh system, under an Xvfb of its own: N, the title words, Escape"
  start=$SECONDS
  in_root 'cd /root/preview && scripts/fresh_debian_show.sh ./run' || status=$?
  say "./run ended with $status after $((SECONDS - start)) s"
  exit "$status"
fi

# --- On the machine: make the system, carry in what a user's has, clean up. ---
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh_debian_test.sh: needs root (debootstrap, chroot, mount); run it with sudo" >&2
  exit 77
fi
for tool in debootstrap git unshare chroot; do
  if ! command -v "$tool" > /dev/null; then
    echo "fresh_debian_test.sh: $tool is missing (apt-get install debootstrap git util-linux coreutils)" >&2
    exit 77
  fi
done

# The first bookworm mirror among the active Debian sources (deb822 or
# one-line form), and the files it comes from.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -f $f ]] || continue
  grep -qE '^[^#]*bookworm' "$f" || continue
  # Another archive's source would need its keyring, which a fresh system lacks.
  if grep -E '^[^#]*(Signed-By:|signed-by=)' "$f" | grep -vq 'debian-archive-keyring'; then continue; fi
  sources+=("$f")
done
((${#sources[@]})) || {
  echo "fresh_debian_test.sh: no active Debian bookworm source in /etc/apt" >&2
  exit 77
}
mirror=$(awk '
  /^[[:space:]]*#/ { next }
  /^deb[[:space:]]/ { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i ~ /:\/\//) { if ($(i + 1) == "bookworm") { print $i; exit } break } next }
  /^URIs:/ { uri = $2 }
  /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm" && uri != "") { print uri; exit } }
  /^[[:space:]]*$/ { uri = "" }
' "${sources[@]}")
[[ -n $mirror ]] || {
  echo "fresh_debian_test.sh: no bookworm mirror in ${sources[*]}" >&2
  exit 77
}

shared=${FRESH_DEBIAN_CACHE:-/var/cache/fresh-debian-test}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/fresh-debian.XXXXXX")
root=$work/root
cache=$work/packages
inner=

# Hard links from one package folder into another where the file system
# allows, copies otherwise (under a temporary name, so that no one takes a
# half-copied package); a package already there is never replaced.
# shellcheck disable=SC2317 # called through with_shared_cache, which shellcheck does not follow
link_packages() {
  local from=$1 to=$2 deb name
  for deb in "$from"/*.deb; do
    name=${deb##*/}
    [[ -e $deb && ! -e $to/$name ]] || continue
    ln "$deb" "$to/" 2> /dev/null || { cp "$deb" "$to/.$name.part" && mv -n "$to/.$name.part" "$to/$name"; } || true
    rm -f "$to/.$name.part"
  done
}
# The shared cache is changed by one run at a time, for a few seconds.
with_shared_cache() {
  (
    flock -w 600 9 || {
      echo "fresh_debian_test.sh: $shared has been locked by another run for 10 minutes" >&2
      exit 1
    }
    "$@"
  ) 9> "$shared/.lock"
}

# shellcheck disable=SC2317 # run by the traps below, which shellcheck does not follow
cleanup() {
  local status=$? pid left
  trap - EXIT INT TERM HUP
  set +e
  if [[ -n $inner ]]; then kill "$inner" 2> /dev/null || true; fi
  # Whatever still runs with its root in the fresh system (an Xvfb, a browser).
  for signal in TERM KILL; do
    for pid in /proc/[0-9]*; do
      [[ $(readlink "$pid/root" 2> /dev/null) == "$root" ]] && kill -s "$signal" "${pid#/proc/}" 2> /dev/null
    done
    sleep 1
  done
  if [[ -n $inner ]]; then wait "$inner" 2> /dev/null || true; fi
  findmnt -rn -o TARGET | grep -F "$work/" | sort -r | while read -r m; do umount -l "$m" || true; done
  left=$(findmnt -rn -o TARGET | grep -F "$work/" || true)
  if [[ -n $left ]]; then
    echo "fresh_debian_test.sh: still mounted, so $work is left in place:" >&2
    echo "$left" >&2
  elif ((keep)); then
    echo "fresh_debian_test.sh: kept $work"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if ((free_kb < 6 * 1024 * 1024)); then
  echo "fresh_debian_test.sh: $work has $((free_kb / 1024)) MB free; the fresh system needs about 6 GB" >&2
  exit 77
fi

mkdir -p "$shared" "$cache"
# shellcheck disable=SC2317 # called through with_shared_cache
seed() {
  link_packages "${FRESH_DEBIAN_HOST_PACKAGES:-/var/cache/apt/archives}" "$shared"
  link_packages "$shared" "$cache"
}
with_shared_cache seed

say "debootstrap --variant=minbase bookworm from $mirror into $root"
start=$SECONDS
mkdir -p "$root"
debootstrap --variant=minbase --cache-dir="$cache" bookworm "$root" "$mirror" > "$work/debootstrap.log" 2>&1 || {
  tail -n 30 "$work/debootstrap.log" >&2
  echo "fresh_debian_test.sh: debootstrap failed (log above)" >&2
  exit 1
}
say "debootstrap done after $((SECONDS - start)) s ($(du -sm "$root" | cut -f1) MB)"

# The machine's package sources, CA bundle and npm settings; the network.
rm -f "$root/etc/apt/sources.list"
for f in "${sources[@]}"; do cp "$f" "$root$f"; done
mkdir -p "$root$(dirname "$ca_inside")"
cp /etc/ssl/certs/ca-certificates.crt "$root$ca_inside"
for f in /etc/npmrc /usr/etc/npmrc "$HOME/.npmrc"; do
  [[ -f $f ]] || continue
  to=$root$f
  [[ $f == "$HOME/.npmrc" ]] && to=$root/root/.npmrc
  mkdir -p "$(dirname "$to")"
  sed -E "s|^([[:space:]]*cafile[[:space:]]*=).*|\1$ca_inside|" "$f" > "$to"
done
cp /etc/resolv.conf /etc/hosts "$root/etc/"
# No daemon a package installs is started: it would outlive the commands.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"

say "cloning $(git -C "$src" rev-parse --short HEAD) ($(git -C "$src" log -1 --format=%s | cut -c1-60)) into /root/preview"
git clone -q --no-hardlinks "$src" "$root/root/preview"
git -C "$root/root/preview" checkout -q "$(git -C "$src" rev-parse HEAD)"

unshare --mount --propagation private "$src/scripts/fresh_debian_test.sh" --inside "$root" "$cache" &
inner=$!
status=0
wait "$inner" || status=$?
inner=
# What this run fetched, for the next ones.
with_shared_cache link_packages "$cache" "$shared" || true
say "disk used by the fresh system: $(du -sm --one-file-system "$root" | cut -f1) MB; cache $(du -sm "$cache" | cut -f1) MB"
if ((status == 0)); then say "passed: ./test, ./run --help and ./run on a fresh Debian 12"; else say "FAILED with $status"; fi
exit "$status"
