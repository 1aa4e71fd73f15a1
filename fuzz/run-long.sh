#!/usr/bin/env bash
# Fuzzes every target for a long while on both cores, then merges what the run found into the
# seed folders. Usage: run-long.sh BUILD_DIR HOURS
# The working corpus of target fuzz_X is BUILD_DIR/corpus-X and is kept between runs, so a run
# goes on where the last one stopped. The hours are shared out among the targets. Afterwards
# fuzz/X/corpus gains those of the working corpus's inputs below FUZZ_SEED_KB (default 24) KB
# that reach code its seeds did not (-merge=1), so the seed folders stay small (keep them well
# under 2 MB per target). Findings go to BUILD_DIR/artifacts-X/.
set -euo pipefail
build=${1:?build dir}
hours=${2:-4}
max_len=${FUZZ_MAX_LEN:-300000}
seed_kb=${FUZZ_SEED_KB:-24}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$build"/fuzzers/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built"
  exit 1
fi
seconds=$(awk -v h="$hours" -v n=${#targets[@]} 'BEGIN { printf "%d", h * 3600 / n }')
for target in "${targets[@]}"; do
  name=$(basename "$target")
  name=${name#fuzz_}
  seeds="$root/fuzz/$name/corpus"
  work="$build/corpus-$name"
  artifacts="$build/artifacts-$name"
  mkdir -p "$work" "$artifacts"
  echo "fuzz: $name: ${seconds}s on 2 cores (log: $build/fuzz-long-$name.log)"
  "$target" -fork=2 -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" "$work" "$seeds" >"$build/fuzz-long-$name.log" 2>&1 ||
    { tail -n 60 "$build/fuzz-long-$name.log"; echo "fuzz: $name: finding in $artifacts"; exit 1; }
  small="$build/corpus-$name-small"
  rm -rf "$small"
  mkdir -p "$small"
  find "$work" -maxdepth 1 -type f -size -"${seed_kb}"k -exec cp {} "$small"/ \;
  "$target" -merge=1 -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 "$seeds" "$small" \
    >"$build/fuzz-merge-$name.log" 2>&1 || { tail -n 30 "$build/fuzz-merge-$name.log"; exit 1; }
  rm -rf "$small"
  echo "fuzz: $name: no finding; seeds now $(du -sh "$seeds" | cut -f1) in $(ls "$seeds" | wc -l) files"
done
