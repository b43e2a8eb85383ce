#!/usr/bin/env bash
# Decoding plus encoding of a record-heavy body, against `jq -c .` on the same
# file, with peak memory. Usage: bench/codec_bench.sh [megabytes] (default 100).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVEL_BUILD_DIR:-$root/build}"
megabytes="${1:-100}"
cmake --build "$build" --target korvel_codec_bench >/dev/null
bench="$build/bench/korvel_codec_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --generate "$megabytes" "$work/body.json"
size=$(stat -c %s "$work/body.json")

/usr/bin/time -f "%e %M" -o "$work/korvel.time" "$bench" --roundtrip "$work/body.json" >"$work/korvel.out"
/usr/bin/time -f "%e %M" -o "$work/jq.time" jq -c . "$work/body.json" >/dev/null
read -r k_wall k_rss <"$work/korvel.time"
read -r j_wall j_rss <"$work/jq.time"
read -r k_inner _ _ <"$work/korvel.out"
awk -v size="$size" -v kw="$k_inner" -v kr="$k_rss" -v jw="$j_wall" -v jr="$j_rss" 'BEGIN {
  mb = size / 1048576
  printf "body: %.1f MB\n", mb
  printf "korvel decode+encode: %.3f s (%.0f MB/s), peak memory %.1f MB (%.2fx body)\n", kw, mb / kw, kr / 1024, kr * 1024 / size
  printf "jq -c .:              %.3f s (%.0f MB/s), peak memory %.1f MB\n", jw, mb / jw, jr / 1024
  printf "speed-up over jq: %.1fx\n", jw / kw
}'
