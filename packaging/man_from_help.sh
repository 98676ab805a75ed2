#!/bin/sh
# Makes a program's manual page from its own --help and --version, so the two
# never disagree: man_from_help.sh PROGRAM INCLUDE OUT. help2man reads the
# usage line as the SYNOPSIS and the option list as OPTIONS; INCLUDE adds
# what --help has no room for (a longer description, files, see also). The
# programs say "usage:", help2man looks for "Usage:": a stand-in of the same
# name gives it the text with that one word capitalised. SOURCE_DATE_EPOCH
# (set by dpkg-buildpackage) dates the page.
set -eu
program=$1 include=$2 out=$3
name=$(basename "$program")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/$name" << STANDIN
#!/bin/sh
if [ "\$1" = --help ]; then "$program" --help | sed '1s/^usage:/Usage:/'; else exec "$program" "\$@"; fi
STANDIN
chmod +x "$tmp/$name"
help2man --no-info --section=6 --manual="Games" --source="ZELTRAX ][" \
  --include="$include" --output="$out.tmp" "$tmp/$name"
mv "$out.tmp" "$out"
