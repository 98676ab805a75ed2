#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a while.
#   scripts/fuzz.sh [SECONDS]      (default 600 per target, run side by side)
# New inputs go to fuzz/corpus/<target>/; crashes to fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
./scripts/setup.sh
if ! command -v clang++ > /dev/null; then
  sudo=(); [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get install -y -qq clang
fi
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_picture fuzz_show_start > /dev/null
mkdir -p fuzz/crashes fuzz/corpus/picture fuzz/corpus/gfx
export PREVIEW_FUZZ_DATA="$PWD/build/data"
run() {
  local target=$1 corpus=$2
  ./build-fuzz/$target -max_total_time="$seconds" -artifact_prefix=fuzz/crashes/$target- \
    -print_final_stats=1 "${@:3}" "$corpus" > "build-fuzz/$target.log" 2>&1 &
}
run fuzz_picture fuzz/corpus/picture -max_len=70000
run fuzz_show_start fuzz/corpus/gfx -max_len=120619 -timeout=60
wait
for t in fuzz_picture fuzz_show_start; do
  echo "== $t"; grep -E 'stat::|Done|ERROR|crash' "build-fuzz/$t.log" | tail -n 8
done
