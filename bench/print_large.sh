#!/usr/bin/env bash
# Printing a large record through the real binary, beside jq on the same body:
#   bench/print_large.sh [MEGABYTES] [BUILD_DIR]    (default: 100 MB, build)
# Two stored-file records are generated (text-heavy: the raw text and the
# markdown of 2.5 KB pages; object-heavy: pages of a word or two) and served
# by the local service as the answer of GET /files/file_bench. For each, the
# script prints the wall time, the time to the first output byte and the peak
# RSS of `korvel files get file_bench -o json`, of `--jq '.id'` and of `-o yaml`, all
# read from a pipe, beside `jq -c .` and `jq '.id'` on the body's file, and the
# ratios. Each figure is the best of three runs (the machine may be shared).
# It also checks that the JSON output equals `jq -cS .` of the body, which
# holds for these bodies (whole numbers, no member the record does not know).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-100}
build=${2:-$root/build}
key=bench-key
. "$root/bench/local_service.sh"
. "$root/bench/best_of.sh"

# env replaces itself with korvel, so the figures are korvel's own.
get=(env -i PATH="$PATH" HOME="$work" KORVEL_API_KEY=bench-key KORVEL_BASE_URL="$url" "$korvel" files get file_bench)

for kind in file-text file-objects; do
  body="$work/$kind.json"
  "$tools/bench/korvel_gen_model" "$kind" "$body" "$megabytes"
  size=$(stat -c %s "$body")
  # One answer per korvel run below, plus the one of the output check.
  # (jq -R would spoil UTF-8 that straddles its read buffer.)
  python3 -c 'import json, sys
body = open(sys.argv[1], encoding="utf-8").read()
json.dump({"path": "/files/file_bench", "responses": [{"status": 200, "bodyText": body, "times": int(sys.argv[2])}]},
          open(sys.argv[3], "w"))' "$body" $((3 * runs + 1)) "$work/script.json"
  curl -sf -H 'Content-Type: application/json' --data-binary @"$work/script.json" "$url/_local/script" >/dev/null
  rm -f "$work/script.json"

  "$timer" --out "$work/korvel.out" -- "${get[@]}" -o json >/dev/null
  jq -cS . "$body" >"$work/jq.out"
  if cmp -s "$work/korvel.out" "$work/jq.out"; then check="equal to jq -cS ."; else check="DIFFERENT from jq -cS ."; fi
  rm -f "$work/korvel.out" "$work/jq.out"

  k_json=$(best_of "${get[@]}" -o json)
  k_id=$(best_of "${get[@]}" -o json --jq .id)
  j_json=$(best_of jq -c . "$body")
  j_id=$(best_of jq .id "$body")
  k_yaml=$(best_of "${get[@]}" -o yaml)

  echo "$size $k_json $k_id $j_json $j_id $k_yaml" | awk -v kind="$kind" -v check="$check" '{
    size = $1
    printf "%s record, %.1f MB body; -o json output %s\n", kind, size / 1e6, check
    printf "  korvel files get -o json:   %.3f s, first byte %.3f s, peak RSS %.2fx the body\n", $2, $3, $4 * 1024 / size
    printf "  jq -c . on the file:        %.3f s, first byte %.3f s, peak RSS %.2fx the body\n", $12, $13, $14 * 1024 / size
    printf "  korvel --jq .id:            %.3f s, peak RSS %.2fx the body\n", $7, $9 * 1024 / size
    printf "  jq .id on the file:         %.3f s, peak RSS %.2fx the body\n", $17, $19 * 1024 / size
    printf "  korvel files get -o yaml:   %.3f s, first byte %.3f s, peak RSS %.2fx the body\n", $22, $23, $24 * 1024 / size
    printf "  -o json is %.2fx faster than jq -c . (goal: at least 3x), peak RSS %.2fx the body (goal: at most 3x)\n", $12 / $2, $4 * 1024 / size
    printf "  --jq .id takes %.2fx the time of jq .id (goal: at most 1x)\n", $7 / $17
    printf "  -o yaml'"'"'s first byte comes %.2fx as late as -o json'"'"'s (goal: at most 1x)\n", $23 / $3
  }'
done
