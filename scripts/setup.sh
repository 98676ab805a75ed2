#!/usr/bin/env bash
# Installs the Debian packages the show needs, then configures and builds a
# Release build in build/. With --test it also installs what the test suite
# uses and builds everything (tests and benchmarks too).
#
# ./run and ./test share build/: without --test a build that was configured
# with the tests keeps them (only the show's targets are built); otherwise it
# is configured with -DPREVIEW_TESTS=OFF -DPREVIEW_BENCH=OFF.
#
# The build prints its progress; its whole output goes to build/setup.log,
# which is kept (and its end printed) when a step fails.
#
# Exit status: 0 built; 1 configuring or building failed (see build/setup.log);
# 2 bad argument; 77 packages are missing and this user may not install them
# (not root, no usable sudo): the exact apt-get line to run as root is printed;
# 100 apt-get itself failed.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=show
case "${1:-}" in
  "") ;;
  --test) mode="test" ;;
  *)
    echo "usage: scripts/setup.sh [--test]" >&2
    exit 2
    ;;
esac

# What the show needs to build and run.
show_packages=(build-essential cmake pkg-config libsdl2-dev libx11-dev libxmp-dev libpng-dev console-data)
# What the test suite adds, a group a line.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev # GoogleTest, Google Benchmark
  xvfb xdotool x11-utils                     # the real window
  weston                                     # the window on a Wayland compositor (nested in Xvfb)
  imagemagick ffmpeg                         # independent decoders of pictures and video
  sox python3-numpy                          # the soundtrack measurements
  libopenmpt-dev openmpt123                  # a second module player, to agree with libxmp
  appstream desktop-file-utils groff-base    # checkers of the installed desktop files and manual page
  debhelper help2man file lintian            # the Debian package and its checks
  emscripten chromium                        # the browser build and its tests (with the machine's node and npm)
  dpkg-dev debian-keyring                    # libxmp's Debian source for the browser build, its signature checked
  firefox-esr webkit2gtk-driver              # the browser tests' other engines (WebKitGTK under Xvfb)
  clang-format clang-tidy shellcheck         # the sources' style and checks (scripts/lint.sh)
  debootstrap                                # the two commands tried on a fresh Debian 12 (scripts/fresh_debian_test.sh)
)

packages=("${show_packages[@]}")
if [[ $mode == test ]]; then
  packages+=("${test_packages[@]}")
  # The browser tests need npm. Debian's nodejs (emscripten brings it) only
  # suggests Debian's npm, so a fresh machine has none; a Node.js of the
  # machine's own (NodeSource, nvm) brings its npm, and Debian's would
  # conflict with that package: only take Debian's when no npm is found.
  if ! command -v npm > /dev/null; then packages+=(npm); fi
fi

# How long apt-get waits for another package manager (an unattended upgrade,
# a second ./run) to let go of its lock before giving up.
lock_wait=600

present() {
  dpkg-query -W -f='${Status}' "$1" 2> /dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
  if ! present "$p"; then missing+=("$p"); fi
done

apt_get() {
  # Through env: sudo resets the environment, a variable set before it is lost.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"
}

# The lock of the package lists is not covered by DPkg::Lock::Timeout on
# every apt version: wait for it here.
update_lists() {
  local waited=0 out
  while ! out=$(apt_get update -qq 2>&1); do
    if [[ $out != *"Could not get lock"* ]] || ((waited >= lock_wait)); then
      echo "$out" >&2
      return 100
    fi
    if ((waited == 0)); then echo "Waiting for another package manager to finish..."; fi
    sleep 5
    waited=$((waited + 5))
  done
}

if ((${#missing[@]})); then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo > /dev/null && { [[ -t 0 ]] || sudo -n true 2> /dev/null; }; then
      sudo=(sudo)
    else
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "This user is not root and cannot use sudo. As root, run:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      echo "then run this again." >&2
      exit 77
    fi
  fi
  echo "Installing: ${missing[*]}"
  update_lists
  apt_get install -y -qq --no-install-recommends "${missing[@]}" || exit 100
fi

mkdir -p build
log=build/setup.log
: > "$log"

# Runs one step with all its output in the log and its progress lines
# ("[ 42%] Building ...") and diagnostics on the screen; on a terminal the
# progress stays on one line.
step() {
  local tty=0 line status
  [[ -t 1 ]] && tty=1
  set +e
  "$@" 2>&1 | tee -a "$log" | while IFS= read -r line; do
    case "$line" in
      "["*"%]"*)
        if ((tty)); then printf '\r\033[K%s' "${line:0:$((${COLUMNS:-80} - 1))}"; else echo "$line"; fi
        ;;
      *warning:* | *error:* | *Error*)
        if ((tty)); then printf '\r\033[K'; fi
        echo "$line"
        ;;
    esac
  done
  status=${PIPESTATUS[0]}
  set -e
  if ((tty)); then printf '\r\033[K'; fi
  if ((status != 0)); then
    echo "--- last lines of $log (kept) ---" >&2
    tail -n 60 "$log" >&2
    echo "setup.sh: '$*' failed with status $status; the whole log is in $log" >&2
    exit 1
  fi
}

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2> /dev/null || echo 2)}
targets=()
if [[ $mode == test ]]; then
  echo "Configuring build/ (the show, tests and benchmarks)"
  step cmake --preset dev
elif grep -qs '^PREVIEW_TESTS:BOOL=ON' build/CMakeCache.txt; then
  echo "Configuring build/ (keeping its tests; building only the show)"
  step cmake --preset release
  targets=(--target preview preview-capture preview-mkdata data)
else
  echo "Configuring build/ (the show only)"
  step cmake --preset show
fi
echo "Building with $jobs jobs (log: $log)"
step cmake --build --preset release -j"$jobs" "${targets[@]}"
if [[ $mode == test ]]; then
  echo "Building the browser page in build-web/ (and the browser tests' npm packages)"
  step scripts/web.sh --test
fi
echo "Built: build/bin/preview, the data set in build/data/"
