#!/usr/bin/env bash
# Replays each fuzz target's seed corpus, then fuzzes it for a while. Usage: run-all.sh BUILD_DIR SECONDS
# Targets are the executables in BUILD_DIR/fuzzers; target fuzz_X takes its seeds from fuzz/X/corpus.
# Inputs may grow to FUZZ_MAX_LEN bytes (default 300000): archives must be long enough for the
# unpacker to refill its input buffer and wrap its window.
set -euo pipefail
build=${1:?build dir}
seconds=${2:-45}
max_len=${FUZZ_MAX_LEN:-300000}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$build"/fuzzers/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built"
  exit 0
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  name=${name#fuzz_}
  seeds="$root/fuzz/$name/corpus"
  work="$build/corpus-$name"
  mkdir -p "$work"
  echo "fuzz: $name: replaying seeds, then ${seconds}s of fuzzing"
  "$target" -runs=0 "$seeds" >/dev/null 2>"$build/fuzz-$name-replay.log" || { cat "$build/fuzz-$name-replay.log"; exit 1; }
  "$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    "$work" "$seeds" >"$build/fuzz-$name.log" 2>&1 || { tail -n 60 "$build/fuzz-$name.log"; exit 1; }
  echo "fuzz: $name: no finding"
done
