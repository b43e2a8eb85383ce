#!/usr/bin/env bash
# Printing records that hold large generic JSON values through the real binary,
# beside curl piped into jq and jq on the same body:
#   bench/print_values.sh [MEGABYTES] [BUILD_DIR]    (default: 94 MB, build)
# Two bodies are generated and served by the local service:
#   - an extract run whose output value is a list of small objects of about
#     160 bytes each (about 600,000 in 94 MB), answered for GET
#     /extract_runs/exr_bench and printed by `korvel runs get exr_bench`;
#   - a stored file whose metadata holds as many small objects under keys that
#     no record declares (kept as extra properties, never printed), answered
#     for GET /files/file_bench and printed by `korvel files get file_bench`.
# For each, the script prints the wall time, the time to the first output byte
# and the peak RSS of `-o json` and of `--jq .id`, both read from a pipe,
# beside `curl | jq -c .` on the same answer and `jq .id` on the body's file,
# and the ratios. Each figure is the best of three runs (the machine may be
# shared). It also checks the JSON output against jq: the extract run equals
# `jq -cS .` of the body, the file equals it with the undeclared metadata
# members left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-94}
build=${2:-$root/build}
key=bench-key
. "$root/bench/local_service.sh"
. "$root/bench/best_of.sh"

korvel_env=(env -i PATH="$PATH" HOME="$work" KORVEL_API_KEY="$key" KORVEL_BASE_URL="$url")

for kind in extract-values file-metadata; do
  body="$work/$kind.json"
  "$tools/bench/korvel_gen_model" "$kind" "$body" "$megabytes"
  size=$(stat -c %s "$body")
  if [ "$kind" = extract-values ]; then
    path=/extract_runs/exr_bench
    # env replaces itself with korvel, so the figures are korvel's own.
    get=("${korvel_env[@]}" "$korvel" runs get exr_bench)
    expected=(jq -cS .)
    label="extract run, output value of small objects"
  else
    path=/files/file_bench
    get=("${korvel_env[@]}" "$korvel" files get file_bench)
    expected=(jq -cS '.metadata |= {pageCount}')
    label="stored file, metadata of undeclared members"
  fi
  # One answer per korvel and curl run below, plus the one of the output check.
  # (jq -R would spoil UTF-8 that straddles its read buffer.)
  python3 -c 'import json, sys
body = open(sys.argv[1], encoding="utf-8").read()
json.dump({"path": sys.argv[4], "responses": [{"status": 200, "bodyText": body, "times": int(sys.argv[2])}]},
          open(sys.argv[3], "w"))' "$body" $((3 * runs + 1)) "$work/script.json" "$path"
  curl -sf -H 'Content-Type: application/json' --data-binary @"$work/script.json" "$url/_local/script" >/dev/null
  rm -f "$work/script.json"

  "$timer" --out "$work/korvel.out" -- "${get[@]}" -o json >/dev/null
  "${expected[@]}" "$body" >"$work/jq.out"
  if cmp -s "$work/korvel.out" "$work/jq.out"; then check="equal to jq"; else check="DIFFERENT from jq"; fi
  rm -f "$work/korvel.out" "$work/jq.out"

  k_json=$(best_of "${get[@]}" -o json)
  k_id=$(best_of "${get[@]}" -o json --jq .id)
  c_json=$(best_of bash -c 'curl -sf -H "Authorization: Bearer $1" "$2" | jq -c .' curl-jq "$key" "$url$path")
  j_id=$(best_of jq .id "$body")

  echo "$size $k_json $k_id $c_json $j_id" | awk -v label="$label" -v check="$check" '{
    size = $1
    printf "%s, %.1f MB body; -o json output %s\n", label, size / 1e6, check
    printf "  korvel -o json:             %.3f s, first byte %.3f s, peak RSS %.2fx the body\n", $2, $3, $4 * 1024 / size
    printf "  curl | jq -c .:             %.3f s, first byte %.3f s, peak RSS %.2fx the body\n", $12, $13, $14 * 1024 / size
    printf "  korvel --jq .id:            %.3f s, peak RSS %.2fx the body\n", $7, $9 * 1024 / size
    printf "  jq .id on the file:         %.3f s, peak RSS %.2fx the body\n", $17, $19 * 1024 / size
    printf "  -o json is %.2fx faster than curl | jq -c . (goal: at least 6x), first byte %.2fx sooner, peak RSS %.2fx the body (goal: at most 3x)\n", $12 / $2, $13 / $3, $4 * 1024 / size
    printf "  --jq .id takes %.2fx the time of jq .id (goal: at most 1x)\n", $7 / $17
  }'
done
