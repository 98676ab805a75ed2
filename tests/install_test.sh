#!/usr/bin/env bash
# The program as a user gets it: `install_test.sh prefix BUILD SOURCE`
# installs the build with `cmake --install` into a scratch prefix;
# `install_test.sh deb BUILD SOURCE` builds the Debian package from a copy of
# the sources the Debian way (dpkg-buildpackage -b, debian/), checks it with
# lintian and unpacks it into a scratch root (dpkg-deb -x: the machine's own
# package database is never touched, so the test is safe beside other runs).
# Either way the installed tree is checked file by file, its desktop entry,
# AppStream file and manual pages are validated, and the installed programs
# are run from an unrelated folder.
set -euo pipefail
kind=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
package=zeltrax-preview

case "$kind" in
  prefix)
    cmake --install "$build" --prefix "$tmp/root/opt/preview" > "$tmp/install.log" ||
      { cat "$tmp/install.log"; fail "cmake --install"; }
    prefix=$tmp/root/opt/preview
    bindir=bin
    man_ext=""
    doc_ext=""
    ;;
  deb)
    # A copy of the sources without the builds in them: dpkg-buildpackage
    # writes into debian/ and leaves the package beside the source folder.
    mkdir -p "$tmp/src/$package"
    tar -C "$source" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=node_modules \
      --exclude=./debian/$package --exclude=./debian/.debhelper --exclude='./obj-*' -cf - . |
      tar -C "$tmp/src/$package" -xf -
    jobs=$(nproc 2> /dev/null || echo 2)
    jobs=$((jobs > 4 ? 4 : jobs))
    (cd "$tmp/src/$package" && dpkg-buildpackage -b -us -uc -j"$jobs") > "$tmp/build.log" 2>&1 ||
      { tail -n 60 "$tmp/build.log"; fail "dpkg-buildpackage -b"; }
    debs=("$tmp/src/${package}"_*.deb)
    if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then fail "dpkg-buildpackage made no single .deb: ${debs[*]}"; fi
    deb=${debs[0]}
    [[ $(dpkg-deb -f "$deb" Package) == "$package" ]] || fail "package name"
    [[ $(dpkg-deb -f "$deb" Section) == games ]] || fail "section"
    [[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture"
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libsdl2-2.0-0 libxmp4 libpng16-16 libstdc++6 libc6; do
      [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] ||
        fail "Depends lacks $lib: $depends"
    done
    # Debian's rules as lintian reads them: no error and no warning. An
    # informational or pedantic tag left is explained in docs/install.md.
    lintian -EvIL +pedantic "$deb" > "$tmp/lintian.log" 2> "$tmp/lintian.err" ||
      { cat "$tmp/lintian.log" "$tmp/lintian.err"; fail "lintian did not run"; }
    if grep -E '^[EW]: ' "$tmp/lintian.log"; then fail "lintian reports errors or warnings"; fi
    grep -E '^[IPX]: ' "$tmp/lintian.log" || true
    # Everything the package holds lies under /usr.
    if dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./$' | grep -v '^\./usr/'; then
      fail "files outside /usr"
    fi
    dpkg-deb -x "$deb" "$tmp/root"
    prefix=$tmp/root/usr
    bindir=games
    man_ext=.gz
    doc_ext=.gz
    doc=$prefix/share/doc/$package
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$doc/copyright" ||
      fail "copyright is not machine-readable"
    grep -q "/usr/share/common-licenses/GPL-2" "$doc/copyright" || fail "copyright does not point at GPL-2"
    [[ ! -e $doc/LICENSE ]] || fail "a second licence beside debian/copyright"
    [[ -f $doc/changelog.gz ]] || fail "no changelog"
    ;;
  *) fail "usage: install_test.sh prefix|deb BUILD SOURCE" ;;
esac

# The tree, file by file.
programs=(preview preview-capture preview-mkdata)
expected=(
  share/preview/preview.gfx share/preview/preview1.sfx share/preview/preview2.sfx share/preview/preview3.sfx
  share/applications/org.zeltrax.preview.desktop
  share/metainfo/org.zeltrax.preview.metainfo.xml
  "share/doc/$package/README.md$doc_ext" "share/doc/$package/docs/intro.png"
)
for p in "${programs[@]}"; do
  expected+=("$bindir/$p" "share/man/man6/$p.6$man_ext" "share/bash-completion/completions/$p")
done
expected+=("share/man/man5/preview.conf.5$man_ext" "share/doc/$package/NEWS.md$doc_ext")
if [[ $kind == prefix ]]; then expected+=("share/doc/$package/LICENSE"); fi
for n in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${n}x${n}/apps/$package.png"); done
for f in "${expected[@]}"; do [[ -f $prefix/$f ]] || fail "not installed: $f"; done
for p in "${programs[@]}"; do [[ -x $prefix/$bindir/$p ]] || fail "$p is not executable"; done
for f in preview.gfx preview1.sfx preview2.sfx preview3.sfx; do
  cmp -s "$build/data/$f" "$prefix/share/preview/$f" || fail "installed $f differs from the built one"
done
if [[ $kind == prefix ]]; then
  grep -q "GNU GENERAL PUBLIC LICENSE" "$prefix/share/doc/$package/LICENSE" || fail "LICENSE text"
fi

# Each icon is a PNG of its folder's size.
for n in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${n}x${n}/apps/$package.png
  read -r magic < <(od -An -tx1 -N8 "$icon" | tr -d ' ')
  [[ $magic == 89504e470d0a1a0a ]] || fail "$icon is not a PNG"
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$icon")
  w=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
  h=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
  [[ $w == "$n" && $h == "$n" ]] || fail "$icon is ${w}x${h}"
done

# The desktop entry starts the installed program with the installed icon.
desktop=$prefix/share/applications/org.zeltrax.preview.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx "Exec=preview" "$desktop" || fail "Exec"
grep -qx "Icon=$package" "$desktop" || fail "Icon"
grep -qx "Terminal=false" "$desktop" || fail "Terminal"
grep -qx "Categories=AudioVideo;Video;Player;" "$desktop" || fail "Categories"

appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.zeltrax.preview.metainfo.xml" ||
  fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">org.zeltrax.preview.desktop</launchable>" \
  "$prefix/share/metainfo/org.zeltrax.preview.metainfo.xml" || fail "metainfo launchable"

# The manual pages format without a warning and tell every option of their
# program's --help (the SYNOPSIS every option of its usage line), and the
# show's page every exit code.
for p in "${programs[@]}"; do
  man=$tmp/$p.6
  if [[ -n $man_ext ]]; then zcat "$prefix/share/man/man6/$p.6$man_ext" > "$man"; else cp "$prefix/share/man/man6/$p.6" "$man"; fi
  groff -t -man -ww -z "$man" 2> "$tmp/groff.log" || fail "groff $p.6"
  [[ ! -s $tmp/groff.log ]] || { cat "$tmp/groff.log"; fail "manual page warnings in $p.6"; }
  help=$("$prefix/$bindir/$p" --help) || fail "$p --help"
  man_text=$(groff -t -man -rHY=0 -rLL=400n -Tascii -P-c -P-b -P-o -P-u "$man" | sed 's/.\x08//g')
  synopsis=$(sed -n '/^SYNOPSIS/,/^[A-Z]/p' <<< "$man_text")
  options() { grep -oE -- '(^|[ ,[|])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }
  for opt in $(options <<< "$help"); do
    grep -qF -- "$opt" <<< "$man_text" || fail "the manual page of $p lacks $opt"
  done
  for opt in $(head -n1 <<< "$help" | options); do
    grep -qF -- "$opt" <<< "$synopsis" || fail "the SYNOPSIS of $p lacks $opt: $synopsis"
  done
  if [[ $p == preview ]]; then
    while read -r code; do
      grep -qE "(^|[^0-9])$code([^0-9]|$)" <<< "$man_text" || fail "the manual page lacks exit code $code"
    done < <(sed -n '/^Exit codes:/,$p' <<< "$help" | grep -oE '^ +[0-9][0-9, ]*' | grep -oE '[0-9]+')
  fi
done

# preview.conf(5) formats without a warning and names every key.
conf_man=$tmp/preview.conf.5
if [[ -n $man_ext ]]; then zcat "$prefix/share/man/man5/preview.conf.5$man_ext" > "$conf_man"; else cp "$prefix/share/man/man5/preview.conf.5" "$conf_man"; fi
groff -t -man -ww -z "$conf_man" 2> "$tmp/groff.log" || fail "groff preview.conf.5"
[[ ! -s $tmp/groff.log ]] || { cat "$tmp/groff.log"; fail "manual page warnings in preview.conf.5"; }
conf_text=$(groff -t -man -Tascii -P-c -P-b -P-o -P-u "$conf_man" | sed 's/.\x08//g')
for key in fullscreen integer music window scale data; do
  grep -qE "^ +$key = " <<< "$conf_text" || fail "preview.conf(5) lacks the key $key"
done

# The installed completion offers the installed program's options and values.
complete_words() {
  # shellcheck disable=SC2016 # the script expands its own arguments
  env -i PATH="$prefix/$bindir:/usr/bin:/bin" bash -c '
    source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _preview_complete "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/preview" "$@"
}
[[ $(complete_words preview --no-f) == --no-fullscreen ]] || fail "completion of preview --no-f"
[[ $(complete_words preview-capture --video-f) == --video-format ]] || fail "completion of --video-f"
[[ $(complete_words preview-capture --video-format m | sort | tr '\n' ' ') == "mkv mov mp4 " ]] ||
  fail "completion of --video-format's values"

# The installed programs, run from an unrelated folder: nothing of the build
# tree on the way, the installed data set left as it was.
(cd "$prefix/share/preview" && sha256sum preview.gfx preview1.sfx preview2.sfx preview3.sfx) > "$tmp/installed.sum"
mkdir -p "$tmp/elsewhere" "$tmp/home"
# Only the sanitizers' settings come along (the suite also runs under them).
keep=()
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
  if [[ -n ${!v:-} ]]; then keep+=("$v=${!v}"); fi
done
run() {
  (cd "$tmp/elsewhere" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" "${keep[@]}" "$@")
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in the build"
for p in "${programs[@]}"; do
  out=$(run "$prefix/$bindir/$p" --version) || fail "$p --version"
  [[ $out == "$p $version" ]] || fail "$p --version says '$out', not '$p $version'"
done
if [[ $kind == deb ]]; then [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version"; fi

# The show itself on a private X server, from an empty folder: it finds the
# installed data set, makes the user's copy of it, and plays until stopped.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3> "$tmp/display" > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null; wait $xvfb 2> /dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
[[ -s $tmp/display ]] || fail "Xvfb did not start"
display=":$(head -n1 "$tmp/display")"
run DISPLAY="$display" SDL_AUDIODRIVER=dummy \
  timeout --preserve-status -s TERM 6 "$prefix/$bindir/preview" --no-music < /dev/null > "$tmp/show.log" 2>&1 &
show=$!
# Meanwhile: the window shows the installed 64-pixel icon, pixel for pixel
# (_NET_WM_ICON holds width, height, then ARGB words).
window=$(DISPLAY=$display timeout 5 xdotool search --sync --name "preview" | head -n1) || fail "no window"
# The window is named a moment before it is given its icon.
for _ in $(seq 20); do
  icon=$(DISPLAY=$display xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON)
  [[ $icon == *=* ]] && break
  sleep 0.1
done
printf '%s\n' "${icon#*= }" | tr -d ' ' | tr ',' '\n' > "$tmp/window-icon"
{
  echo 64
  echo 64
  convert "$prefix/share/icons/hicolor/64x64/apps/$package.png" -depth 8 rgba:- | od -An -v -tu1 |
    awk '{ for (i = 1; i <= NF; i++) { v[n++ % 4] = $i; if (n % 4 == 0) printf "%.0f\n", ((v[3] * 256 + v[0]) * 256 + v[1]) * 256 + v[2] } }'
} > "$tmp/icon-argb"
cmp -s "$tmp/window-icon" "$tmp/icon-argb" || { diff "$tmp/window-icon" "$tmp/icon-argb" | head -n 5; fail "the window's icon is not the installed one"; }
# ... and is named after the desktop entry, so that a task bar finds it.
wm_class=$(DISPLAY=$display xprop -id "$window" -notype WM_CLASS)
wm_class_wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[[ $wm_class == *"\"$wm_class_wanted\""* ]] || fail "the window's $wm_class is not the desktop entry's $wm_class_wanted"
status=0
wait $show || status=$?
((status == 143)) || { cat "$tmp/show.log"; fail "installed preview ended with $status, not 143 (SIGTERM)"; }
grep -q "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?" "$tmp/show.log" || { cat "$tmp/show.log"; fail "no question"; }
(cd "$tmp/home/.local/share/preview" && sha256sum -c --quiet "$tmp/installed.sum") ||
  fail "the user's copy of the data set is not the installed one"
[[ -z $(ls -A "$tmp/elsewhere") ]] || fail "the show wrote into the folder it was started in"

# A few seconds of the show with music on the capture tool, which plays the
# data set in the folder it is started in: a copy of the installed one.
cp "$prefix"/share/preview/* "$tmp/elsewhere/"
mkdir "$tmp/frames"
run "$prefix/$bindir/preview-capture" --answer y --until 5 --frames 300 --out "$tmp/frames" --audio "$tmp/show.wav" \
  > "$tmp/capture.log" 2>&1 || { cat "$tmp/capture.log"; fail "installed preview-capture"; }
[[ -s $tmp/frames/frame-000300.png ]] || fail "no frame 300"
(($(stat -c %s "$tmp/show.wav") > 44)) || fail "no music in the soundtrack"
(cd "$prefix/share/preview" && sha256sum -c --quiet "$tmp/installed.sum") || fail "the installed data set was written"

echo "installed ($kind), ran preview and preview-capture from $tmp/elsewhere"
