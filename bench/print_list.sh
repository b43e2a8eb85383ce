#!/usr/bin/env bash
# Printing one large list page through the real binary, beside curl piped into jq:
#   bench/print_list.sh [MEGABYTES] [BUILD_DIR]    (default: 32 MB, build)
# The local service answers GET /files with one page of about 200,000 file
# rows (32 MB) and a next-page token, whatever page size was asked: what a
# service that ignores maxPageSize sends. The script prints the wall time and
# the peak RSS of `korvel files list --max 5`, of the table of every row, of
# `-o json` and of `--jq '.data[0].id'`, all read from a pipe, beside `curl |
# jq -c .` and `jq '.data[0].id'` on the page's file, as multiples of the
# page's size and as ratios to jq's time. Each figure is the best of three
# runs (the machine may be shared).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-32}
build=${2:-$root/build}
key=bench-key
. "$root/bench/local_service.sh"
. "$root/bench/best_of.sh"

body="$work/files-page.json"
"$build/bench/korvel_gen_model" file-list "$body" "$megabytes"
size=$(stat -c %s "$body")
rows=$(jq '.data | length' "$body")
python3 -c 'import json, sys
body = open(sys.argv[1], encoding="utf-8").read()
json.dump({"path": "/files", "responses": [{"status": 200, "bodyText": body, "times": int(sys.argv[2])}]},
          open(sys.argv[3], "w"))' "$body" $((5 * runs)) "$work/script.json"
curl -sf -H 'Content-Type: application/json' --data-binary @"$work/script.json" "$url/_local/script" >/dev/null
rm -f "$work/script.json"

list=(env -i PATH="$PATH" HOME="$work" KORVEL_API_KEY="$key" KORVEL_BASE_URL="$url" "$korvel" files list)
k_max=$(best_of "${list[@]}" --max 5)
k_table=$(best_of "${list[@]}")
k_json=$(best_of "${list[@]}" -o json)
k_jq=$(best_of "${list[@]}" --jq '.data[0].id')
c_json=$(best_of bash -c 'curl -sf -H "Authorization: Bearer $1" "$2" | jq -c .' curl-jq "$key" "$url/files")
j_id=$(best_of jq '.data[0].id' "$body")

echo "$size $rows $k_max $k_table $k_json $k_jq $c_json $j_id" | awk '{
  size = $1
  printf "files list, one page of %d rows, %.1f MB\n", $2, size / 1e6
  printf "  korvel files list --max 5:     %.3f s, peak RSS %.2fx the page (goal: at most 2x)\n", $3, $5 * 1024 / size
  printf "  korvel files list (table):     %.3f s, peak RSS %.2fx the page (goal: at most 4x)\n", $8, $10 * 1024 / size
  printf "  korvel files list -o json:     %.3f s, peak RSS %.2fx the page (goal: at most 4x)\n", $13, $15 * 1024 / size
  printf "  korvel --jq .data[0].id:       %.3f s, peak RSS %.2fx the page\n", $18, $20 * 1024 / size
  printf "  curl | jq -c .:                %.3f s, peak RSS %.2fx the page\n", $23, $25 * 1024 / size
  printf "  jq .data[0].id on the file:    %.3f s, peak RSS %.2fx the page\n", $28, $30 * 1024 / size
  printf "  -o json takes %.2fx the time of curl | jq -c .; --jq takes %.2fx the time of jq on the file\n", $13 / $23, $18 / $28
}'
