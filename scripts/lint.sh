#!/usr/bin/env bash
# The checks that keep the sources in one style, as the suite runs them
# (ctest -R '^lint\.'):
#   scripts/lint.sh format   the C, C++ sources against the committed .clang-format
#   scripts/lint.sh shell    every shell script with shellcheck
#   scripts/lint.sh js       the page's, its server's, the browser tests' and
#                            the page benchmarks' JavaScript with eslint
#                            (tests/web/eslint.config.mjs), and the files
#                            that say // @ts-check with TypeScript's checks
#                            (tests/web/tsconfig.*.json)
#   scripts/lint.sh tidy [BUILD]  the C and C++ sources the build compiles
#                            under clang-tidy's checks (.clang-tidy), with
#                            BUILD's compile_commands.json (default build/)
#   scripts/lint.sh          all four
# Prints what to fix. Exit status: 0 clean; 1 something to fix, or a checker
# is missing (scripts/setup.sh --test installs them, and eslint with the
# browser tests' npm packages: scripts/web.sh --test); 2 bad argument.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/lint.sh [format|shell|js|tidy [BUILD]]" >&2
  exit 2
}
checks=(format shell js tidy)
build=build
case $# in
  0) ;;
  1) [[ $1 == format || $1 == shell || $1 == js || $1 == tidy ]] || usage; checks=("$1") ;;
  2) [[ $1 == tidy && -n $2 ]] || usage; checks=(tidy); build=$2 ;;
  *) usage ;;
esac

# The tree's own files: those git knows, else (an unpacked release) all but
# the build folders.
tree_files() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -z
  else
    find . -path ./.git -prune -o -path './build*' -prune -o -path ./tests/web/node_modules -prune -o -type f -printf '%P\0'
  fi
}

need() {
  if ! command -v "$1" > /dev/null; then
    echo "lint.sh: $1 is missing (scripts/setup.sh --test installs it)" >&2
    exit 1
  fi
}

status=0
for check in "${checks[@]}"; do
  files=()
  clean=1
  case $check in
    format)
      need clang-format
      while IFS= read -r -d '' f; do
        [[ $f =~ \.(c|cc|cpp|h|hpp)$ && -f $f ]] && files+=("$f")
      done < <(tree_files)
      # --Werror: a file that would change is an error, named with its lines.
      if ! clang-format --dry-run --Werror "${files[@]}"; then
        echo "lint.sh: clang-format -i FILE formats a file as .clang-format says" >&2
        clean=0
      fi
      ;;
    shell)
      need shellcheck
      # Scripts by their first line, whatever their names.
      while IFS= read -r -d '' f; do
        [[ -f $f ]] || continue
        if [[ $f == *.sh ]] || head -n 1 -- "$f" | grep -qE '^#!.*[/ ](ba)?sh( |$)'; then files+=("$f"); fi
      done < <(tree_files)
      if ! shellcheck --external-sources -- "${files[@]}"; then clean=0; fi
      ;;
    js)
      eslint=tests/web/node_modules/.bin/eslint
      if [[ ! -x $eslint ]]; then
        echo "lint.sh: eslint is missing (scripts/web.sh --test installs it with the browser tests' packages)" >&2
        exit 1
      fi
      while IFS= read -r -d '' f; do
        [[ $f =~ ^(src/host/web|scripts|tests/web|bench)/.*\.m?js$ && -f $f ]] && files+=("$f")
      done < <(tree_files)
      # A warning is something to fix too.
      if ! "$eslint" --max-warnings 0 --no-warn-ignored --config tests/web/eslint.config.mjs -- "${files[@]}"; then clean=0; fi
      # The Node scripts and the service worker, each with its own library.
      for project in tests/web/tsconfig.*.json; do
        if ! tests/web/node_modules/.bin/tsc -p "$project"; then clean=0; fi
      done
      ;;
    tidy)
      need clang-tidy
      need python3
      database=$build/compile_commands.json
      if [[ ! -f $database ]]; then
        echo "lint.sh: $database is missing (scripts/setup.sh --test configures build/)" >&2
        exit 1
      fi
      # The tree's own sources that the build compiles (not the generated
      # ones, not the browser's, which only emcc compiles), after the tree's
      # folder as the build spells it, which is how clang names its headers.
      found=()
      while IFS= read -r -d '' f; do found+=("$f"); done < <(
        tree_files | python3 -c '
import json, os, sys
built = {}
for e in json.load(open(sys.argv[1])):
    spelled = os.path.normpath(os.path.join(e["directory"], e["file"]))
    built[os.path.realpath(spelled)] = spelled
names = [os.fsdecode(n) for n in sys.stdin.buffer.read().split(b"\0") if n]
names = [n for n in names if os.path.realpath(n) in built]
if names:
    first = built[os.path.realpath(names[0])]
    for n in [first[: len(first) - len(names[0]) - 1]] + names:
        sys.stdout.buffer.write(os.fsencode(n) + b"\0")
' "$database"
      )
      if ((${#found[@]} < 2)); then
        echo "lint.sh: $database names none of the tree's sources" >&2
        exit 1
      fi
      files=("${found[@]:1}")
      # Findings in the tree's own headers count too; the system's do not.
      headers="^$(printf '%s' "${found[0]}" | sed 's/[][\\.^$*+?(){}|]/\\&/g')/(src|tools|tests|bench|fuzz)/"
      jobs=$(nproc 2> /dev/null || echo 2)
      # One clang-tidy a file, as many at once as there are cores; each
      # file's findings printed together, without the count of the system
      # headers' warnings that clang prints for every file.
      # shellcheck disable=SC2016 # the inner script's variables are its own
      if ! printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" sh -c '
          out=$(clang-tidy -p "$1" --quiet --header-filter="$2" "$3" 2>&1) && status=0 || status=$?
          out=$(printf "%s\n" "$out" | grep -Ev "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$")
          if [ -n "$out" ]; then printf "%s\n" "$out"; fi
          [ "$status" -eq 0 ] || exit 1
        ' sh "$build" "$headers"; then
        echo "lint.sh: clang-tidy -p $build FILE shows a file's findings; .clang-tidy says which checks run" >&2
        clean=0
      fi
      ;;
  esac
  if ((clean)); then echo "lint.sh: $check: ${#files[@]} files clean"; else status=1; fi
done
exit "$status"
