#!/usr/bin/env bash
# Builds libxmp for the browser from Debian's source of it, the version the
# native build links (libxmp-dev), so that the page's music is the desktop's
# sample for sample. The source is fetched and unpacked under OUT/src, then
# built with emscripten and installed in OUT/install. apt runs on a private configuration under OUT (its own sources
# file, lists and cache), so the machine's own apt setup is never changed:
# its deb-src lines are made from the machine's configured Debian archive.
# apt checks the archive's signed index and the files' hashes as always, and
# dpkg-source checks the .dsc's signature against the Debian keyrings.
#   libxmp_build.sh OUT      prints the install folder's path
set -euo pipefail
out=$(realpath -m "$1")
apt_dir=$out/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$out/src"

version=$(dpkg-query -W -f '${source:Version}' libxmp-dev 2> /dev/null || true)
if [[ -z $version ]]; then
  echo "libxmp_build.sh: libxmp-dev is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
upstream=${version%-*}
upstream=${upstream#*:}
unpacked=$out/src/libxmp-$upstream
prefix=$out/install
if [[ -f $prefix/.preview-version ]] && [[ $(< "$prefix/.preview-version") == "$version" ]]; then
  echo "$prefix"
  exit 0
fi

# The Debian archive the machine's apt reads binary packages from (not the
# security archive, which has no libxmp), every suite of it.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
sources=$apt_dir/sources.list
: > "$sources"
# shellcheck disable=SC2016 # apt's own fields below, not the shell's
while read -r label uri suite component; do
  [[ $label == Debian ]] || continue
  line="deb-src [signed-by=$keyring] $uri $suite $component"
  grep -qxF "$line" "$sources" || echo "$line" >> "$sources"
done < <(apt-get indextargets --format '$(LABEL) $(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages')
if [[ ! -s $sources ]]; then
  echo "libxmp_build.sh: apt has no Debian archive configured to take libxmp's source from" >&2
  exit 1
fi

apt_private=(-o Dir::Etc::sourcelist="$sources" -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1 -qq)
# As root apt downloads as its own user, who may not write here.
if ((EUID == 0)); then apt_private+=(-o APT::Sandbox::User=root); fi
apt-get "${apt_private[@]}" update
rm -rf "$out/dl"
mkdir -p "$out/dl"
(cd "$out/dl" && apt-get "${apt_private[@]}" source --download-only "libxmp=$version")
dsc=$(echo "$out"/dl/libxmp_*.dsc)
rm -rf "$unpacked"
dpkg-source --require-valid-signature --no-copy -x "$dsc" "$unpacked" > "$out/dpkg-source.log"

# Debian's own configure, for emscripten; a static library, nothing else.
log=$out/build.log
(
  cd "$unpacked"
  emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static \
    --prefix="$prefix" CFLAGS=-O2
  emmake make -j"${JOBS:-2}"
  rm -rf "$prefix"
  emmake make install
) > "$log" 2>&1 || {
  tail -n 40 "$log" >&2
  echo "libxmp_build.sh: building libxmp failed; the whole log is in $log" >&2
  exit 1
}
echo "$version" > "$prefix/.preview-version"
echo "$prefix"
