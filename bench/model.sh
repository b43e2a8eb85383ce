#!/usr/bin/env bash
# Decoding and writing large run bodies with the document records, beside jq.
#   bench/model.sh [BUILD_DIR]    (default: build; configured as the build is)
# For a parse run of about 100 MB and an extract run of about 30 MB, generated
# afresh, prints decode and encode MB/s, the peak resident memory as a multiple
# of the body size (the body buffer counts), the time of `jq -c .` on the same
# file, and the ratio. Each figure is the best of three runs. The records are
# decoded with the allocator and settings of the `korvel` binary.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target korvel_gen_model korvel_bench_model >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=3
for kind in parse extract; do
  body="$work/$kind.json"
  "$build/bench/korvel_gen_model" "$kind" "$body"

  best_records=""
  for _ in $(seq "$runs"); do
    line=$("$build/bench/korvel_bench_model" "$kind" "$body")
    # Keep the run with the smallest decode + encode time.
    best_records=$(printf '%s\n%s\n' "$best_records" "$line" | awk 'NF { t = $3 + $4; if (!seen || t < best) { best = t; keep = $0; seen = 1 } } END { print keep }')
  done

  best_jq=""
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    /usr/bin/time -o "$work/jq.time" -f '%M' jq -c . "$body" >/dev/null
    end=$EPOCHREALTIME
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
    kb=$(cat "$work/jq.time")
    best_jq=$(printf '%s\n%s %s\n' "$best_jq" "$seconds" "$kb" | awk 'NF { if (!seen || $1 < best) { best = $1; keep = $0; seen = 1 } } END { print keep }')
  done

  echo "$best_records $best_jq" | awk '{
    mb = $2 / 1e6
    printf "%s run, %.1f MB body (written again: %.1f MB)\n", $1, mb, $5 / 1e6
    printf "  records: decode %.1f MB/s (%.3f s; goal: at least 200), encode %.1f MB/s (%.3f s; goal: at least 300)\n", mb / $3, $3, mb / $4, $4
    printf "  records: peak RSS %.2fx the body (%.2fx after decoding)\n", $7 / $2, $6 / $2
    printf "  jq -c .: %.1f MB/s (%.3f s), peak RSS %.2fx the body\n", mb / $8, $8, $9 * 1024 / $2
    printf "  decode + encode is %.2fx faster than jq -c . (goal: at least 6x); peak memory %.2fx the body (goal: at most 3x)\n", $8 / ($3 + $4), $7 / $2
  }'
done
