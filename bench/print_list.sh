#!/usr/bin/env bash
# Printing large list pages through the real binary, beside curl piped into jq:
#   bench/print_list.sh [MEGABYTES] [BUILD_DIR] [RUN_MEGABYTES]
#   (default: 32 MB, build, 100 MB)
# The local service answers with one page of many rows and a next-page token,
# whatever page size was asked: what a service that ignores maxPageSize sends.
#   - GET /files: about 177,000 file rows in 32 MB, printed by `korvel files
#     list --max 5`, as the table of every row, with `-o json` and with
#     `--jq '.data[0].id'`;
#   - GET /extract_runs: extract run summaries of about 700 bytes each (a
#     million rows in 712 MB), printed by `korvel runs list --type extract`
#     with --max 5, as the table and with `-o json`.
# Each is read from a pipe, beside `curl | jq -c .` on the same answer and
# `jq` on the page's file. The script prints the wall time, the time to the
# first output byte and the peak RSS as a multiple of the page's size, and
# the ratios to jq's time; each figure is the best of three runs (the machine
# may be shared). The JSON output is checked against `jq -cS .` of the page.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-32}
build=${2:-$root/build}
run_megabytes=${3:-100}
key=bench-key
. "$root/bench/local_service.sh"
. "$root/bench/best_of.sh"

# Answers the next requests of the path (as many as the script makes) with the file's bytes.
serve() {
  python3 -c 'import json, sys
body = open(sys.argv[1], encoding="utf-8").read()
json.dump({"path": sys.argv[2], "responses": [{"status": 200, "bodyText": body, "times": 100}]},
          open(sys.argv[3], "w"))' "$1" "$2" "$work/script.json"
  curl -sf -H 'Content-Type: application/json' --data-binary @"$work/script.json" "$url/_local/script" >/dev/null
  rm -f "$work/script.json"
}

korvel_env=(env -i PATH="$PATH" HOME="$work" KORVEL_API_KEY="$key" KORVEL_BASE_URL="$url")

# "label wall ttfb rss" of one measured command, the page's size in bytes first.
row() {
  local size=$1 label=$2
  shift 2
  echo "$size $(best_of "$@")" | awk -v label="$label" '{
    printf "  %-34s %7.3f s  first byte %7.3f s  peak RSS %5.2fx the page\n", label, $2, $3, $4 * 1024 / $1
  }'
}

# The wall time of the best run, for the ratios.
wall() { best_of "$@" | awk '{ print $1 }'; }

check_json() {
  local body=$1
  shift
  "$@" -o json >"$work/out.json"
  jq -cS . "$body" >"$work/jq.json"
  cmp -s "$work/out.json" "$work/jq.json" || { echo "print_list: $* -o json differs from jq -cS ." >&2; exit 1; }
  rm -f "$work/out.json" "$work/jq.json"
}

# ---- One page of file rows -----------------------------------------------------------
body="$work/files-page.json"
"$tools/bench/korvel_gen_model" file-list "$body" "$megabytes"
size=$(stat -c %s "$body")
serve "$body" /files
list=("${korvel_env[@]}" "$korvel" files list)
check_json "$body" "${list[@]}"
printf "files list, one page of %d rows, %.1f MB\n" "$(jq '.data | length' "$body")" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')"
row "$size" "korvel files list --max 5 (goal 2x)" "${list[@]}" --max 5
row "$size" "korvel files list (goal 4x)" "${list[@]}"
row "$size" "korvel files list -o json (goal 4x)" "${list[@]}" -o json
row "$size" "korvel --jq .data[0].id" "${list[@]}" --jq '.data[0].id'
row "$size" "curl | jq -c ." bash -c 'curl -sf -H "Authorization: Bearer $1" "$2" | jq -c .' curl-jq "$key" "$url/files"
row "$size" "jq .data[0].id on the file" jq '.data[0].id' "$body"
k_json=$(wall "${list[@]}" -o json)
k_jq=$(wall "${list[@]}" --jq '.data[0].id')
c_json=$(wall bash -c 'curl -sf -H "Authorization: Bearer $1" "$2" | jq -c .' curl-jq "$key" "$url/files")
j_id=$(wall jq '.data[0].id' "$body")
awk -v a="$k_json" -v b="$c_json" -v c="$k_jq" -v d="$j_id" 'BEGIN {
  printf "  -o json takes %.2fx the time of curl | jq -c .; --jq takes %.2fx the time of jq on the file\n", a / b, c / d
}'
rm -f "$body"

# ---- One page of run summaries -------------------------------------------------------
body="$work/runs-page.json"
"$tools/bench/korvel_gen_model" run-list "$body" "$run_megabytes"
size=$(stat -c %s "$body")
serve "$body" /extract_runs
list=("${korvel_env[@]}" "$korvel" runs list --type extract)
check_json "$body" "${list[@]}"
printf "runs list, one page of %d extract runs, %.1f MB\n" "$(jq '.data | length' "$body")" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')"
row "$size" "korvel runs list --max 5" "${list[@]}" --max 5
row "$size" "korvel runs list" "${list[@]}"
row "$size" "korvel runs list -o json" "${list[@]}" -o json
row "$size" "curl | jq -c ." bash -c 'curl -sf -H "Authorization: Bearer $1" "$2" | jq -c .' curl-jq "$key" "$url/extract_runs"
