#!/usr/bin/env bash
# Source coverage of a fuzz target over a corpus: builds the target with clang's coverage
# instrumentation (no sanitizers) into OUT_DIR, replays the corpus once and prints llvm-cov's
# per-function report for the functions matching REGEX (all functions when none is given).
#   coverage.sh archive|d3dx OUT_DIR CORPUS_DIR... [-- REGEX]
# Example: coverage.sh archive build/cov fuzz/archive/corpus -- refillInput
set -euo pipefail
target=${1:?archive or d3dx}
out=${2:?output dir}
shift 2
corpora=()
regex=
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then regex=${2:-}; break; fi
  corpora+=("$1")
  shift
done
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer -fprofile-instr-generate -fcoverage-mapping -I"$root")
case "$target" in
  archive)
    sources=("$root"/fuzz/archive/fuzz_archive.cpp "$root"/archive/*.cpp)
    libs=()
    ;;
  d3dx)
    sources=("$root"/fuzz/d3dx/fuzz_d3dx.cpp "$root"/fuzz/d3dx/memory_device.cpp
             "$root"/platform/soft/pixel_formats.cpp "$root"/platform/d3dx/*.cpp)
    read -r -a libs <<<"$(pkg-config --cflags --libs libjpeg libpng zlib)"
    ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
binary="$out/cov_$target"
clang++ "${flags[@]}" "${sources[@]}" "${libs[@]}" -o "$binary"
rm -f "$out"/cov-"$target"-*.profraw
LLVM_PROFILE_FILE="$out/cov-$target-%p.profraw" "$binary" -runs=0 "${corpora[@]}" >"$out/cov-$target.log" 2>&1
llvm-profdata merge -sparse "$out"/cov-"$target"-*.profraw -o "$out/cov-$target.profdata"
if [ -n "$regex" ]; then
  llvm-cov report "$binary" -instr-profile="$out/cov-$target.profdata" -show-functions \
    "${sources[@]}" 2>/dev/null | awk -v re="$regex" '/^Name/ { if (!shown++) print; next } $0 ~ re' 
else
  llvm-cov report "$binary" -instr-profile="$out/cov-$target.profdata" "${sources[@]}"
fi
