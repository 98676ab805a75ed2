#!/usr/bin/env bash
# Builds the show for the browser into build-web/site/ (a static folder: copy
# it to any web server), with Debian's emscripten. The data set comes from the
# native build (build/data/, made here if missing).
#   scripts/web.sh            build
#   scripts/web.sh --serve [--port N]
#                             build, then serve on localhost and print the URL
#                             (port N, else $PORT, else 8000; Ctrl+C stops)
#   scripts/web.sh --test     build, and install the browser tests' npm
#                             packages in tests/web/node_modules
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

usage() {
  echo "usage: scripts/web.sh [--serve [--port N]|--test]" >&2
  exit 2
}
serve=0
tests=0
port=${PORT:-8000}
case "${1:-}" in
  "") ;;
  --serve)
    serve=1
    if [[ ${2:-} == --port ]]; then
      [[ $# -eq 3 ]] || usage
      port=$3
    elif [[ $# -gt 1 ]]; then
      usage
    fi
    ;;
  --test) [[ $# -eq 1 ]] || usage; tests=1 ;;
  *) usage ;;
esac
# A bad port is told before the build, not after it.
if ((serve)) && ! [[ $port =~ ^[0-9]{1,5}$ && $port -le 65535 ]]; then
  echo "web.sh: the port must be a number from 0 to 65535, not \"$port\"" >&2
  exit 2
fi

for tool in emcmake emcc node npm; do
  if ! command -v "$tool" > /dev/null; then
    echo "web.sh: $tool is missing (scripts/setup.sh --test installs it)" >&2
    exit 1
  fi
done
# Debian's emscripten finds its JavaScript packages only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
jobs=$(nproc 2> /dev/null || echo 2)
jobs=$((jobs > 8 ? 8 : jobs))

if [[ ! -f build/data/preview.gfx || ! -f build/icons/preview-256.png ]]; then
  if [[ ! -f build/CMakeCache.txt ]]; then cmake --preset release > /dev/null; fi
  # The icons are made with the desktop host, which compiles one in.
  cmake --build --preset release --target data preview_sdl -j"$jobs" > /dev/null
fi

# npm packages as their lock file pins them, installed again only when the
# lock file changed: npm-install FOLDER-WITH-PACKAGE-JSON INSTALL-FOLDER
npm_install() {
  local from=$1 to=$2
  mkdir -p "$to"
  if ! cmp -s "$from/package-lock.json" "$to/node_modules/.preview-lock.json"; then
    if [[ $from != "$to" ]]; then cp "$from/package.json" "$from/package-lock.json" "$to/"; fi
    npm ci --prefix "$to" --no-audit --no-fund --silent
    cp "$from/package-lock.json" "$to/node_modules/.preview-lock.json"
  fi
}
# The module player's library, built from Debian's source as the desktop has it.
libxmp=$(JOBS=$jobs src/host/web/libxmp_build.sh build-web/libxmp)
# playwright-core only: the tests drive Debian's chromium.
if ((tests)); then npm_install tests/web tests/web; fi

if ! grep -qs "^PREVIEW_WEB_ICONS:" build-web/CMakeCache.txt; then
  emcmake cmake --preset web \
    -DPREVIEW_WEB_DATA="$root/build/data" \
    -DPREVIEW_WEB_ICONS="$root/build/icons" -DPREVIEW_WEB_LIBXMP="$libxmp" > build-web/configure.log 2>&1 || {
    cat build-web/configure.log
    exit 1
  }
fi
cmake --build --preset web -j"$jobs" > build-web/build.log 2>&1 || {
  tail -n 60 build-web/build.log
  exit 1
}
# The site: the program and data set named by their contents, the service
# worker with the site's version, and the compressed copies.
node src/host/web/finish_site.mjs build-web/stage build-web/site src/host/web/site/sw.js > /dev/null

if ((serve)); then
  exec node scripts/web_serve.mjs build-web/site "$port"
fi
echo "web.sh: the page is in build-web/site/ (scripts/web.sh --serve to try it)"
