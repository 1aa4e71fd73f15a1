#!/bin/bash
# Compares builds of a benchmark on a machine whose speed drifts from minute to minute: runs the
# binaries in turn, one short run each per round, so each sees the same drift, then prints for
# each binary and benchmark the minimum, median and maximum real time over the rounds.
#
#   bench/alternate.sh FILTER ROUNDS BINARY...
#
# e.g. keep the old binary aside before a change, rebuild, then
#   bench/alternate.sh 'ExtractMusic/1' 10 /tmp/bench_archive.old build/bench/bench_archive
set -euo pipefail

if [ $# -lt 3 ] || ! [[ "$2" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 FILTER ROUNDS BINARY..." >&2
    exit 2
fi
filter=$1
rounds=$2
shift 2
for binary in "$@"; do
    [ -x "$binary" ] || { echo "$0: not an executable: $binary" >&2; exit 2; }
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((round = 1; round <= rounds; round++)); do
    for binary in "$@"; do
        # CSV: name,iterations,real_time,...; one line per benchmark the filter picks.
        "$binary" --benchmark_filter="$filter" --benchmark_min_time=0.4 --benchmark_format=csv 2>/dev/null |
            awk -F, -v b="$binary" 'NR > 1 && $3 != "" { gsub(/"/, "", $1); print b "\t" $1 "\t" $3 "\t" $5 }' >>"$results"
    done
    echo "round $round of $rounds done" >&2
done

if [ ! -s "$results" ]; then
    echo "$0: the filter picked no benchmark" >&2
    exit 1
fi
for binary in "$@"; do
    for name in $(awk -F'\t' -v b="$binary" '$1 == b { print $2 }' "$results" | sort -u); do
        awk -F'\t' -v b="$binary" -v n="$name" '$1 == b && $2 == n { print $3, $4 }' "$results" | sort -g |
            awk -v b="$binary" -v n="$name" '{ t[NR] = $1; unit = $2 }
                END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
                      printf "%s %s: min %.3g  median %.3g  max %.3g %s (%d runs)\n", b, n, t[1], m, t[NR], unit, NR }'
    done
done
