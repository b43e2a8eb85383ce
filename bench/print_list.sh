#!/usr/bin/env bash
# Printing large list pages through the real binary, beside curl piped into jq:
#   bench/print_list.sh [MEGABYTES] [BUILD_DIR] [RUN_MEGABYTES] [MILLION_MEGABYTES]
#   (default: 32 MB, build, 100 MB, 181 MB)
# The local service answers with one page of many rows and a next-page token,
# whatever page size was asked: what a service that ignores maxPageSize sends.
#   - GET /files: about 177,000 file rows in 32 MB, printed by `korvel files
#     list --max 5`, as the table of every row, with `-o json` and with
#     `--jq` (the paths `.data[0].id` and `.data[].id`, and a filter jq runs,
#     beside jq on the page's file and the libjq floor: korvel_jq_floor,
#     the page's text handed to libjq); then a page of a million rows in
#     181 MB, with `-o json` and the same filters;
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
million_megabytes=${4:-181}
key=bench-key
. "$root/bench/local_service.sh"
. "$root/bench/best_of.sh"

korvel_env=(env -i PATH="$PATH" HOME="$work" KORVEL_API_KEY="$key" KORVEL_BASE_URL="$url")

# "label wall ttfb rss" of one measured command, the page's size in bytes
# first; the wall time is kept in last_wall for the ratios.
row() {
  local size=$1 label=$2 best
  shift 2
  best=$(best_of "$@")
  last_wall=$(echo "$best" | awk '{ print $1 }')
  echo "$size $best" | awk -v label="$label" '{
    printf "  %-34s %7.3f s  first byte %7.3f s  peak RSS %5.2fx the page\n", label, $2, $3, $4 * 1024 / $1
  }'
}

check_json() {
  local body=$1
  shift
  "$@" -o json >"$work/out.json"
  jq -cS . "$body" >"$work/jq.json"
  cmp -s "$work/out.json" "$work/jq.json" || { echo "print_list: $* -o json differs from jq -cS ." >&2; exit 1; }
  rm -f "$work/out.json" "$work/jq.json"
}

# ---- Pages of file rows -------------------------------------------------------------
cmake --build "$tools" -j3 --target korvel_jq_floor >/dev/null
floor="$tools/bench/korvel_jq_floor"
# A filter that is more than a path, run by jq on the pages as korvel reads them.
filter='.data | map(select(.metadata.pageCount > 20) | .id) | length'

# korvel's --jq gives what jq gives on korvel's -o json.
check_jq() {
  local f=$1
  shift
  "$@" --jq "$f" >"$work/out.jq"
  "$@" -o json | jq -c "$f" >"$work/jq.jq"
  cmp -s "$work/out.jq" "$work/jq.jq" || { echo "print_list: $* --jq $f differs from -o json | jq -c" >&2; exit 1; }
  rm -f "$work/out.jq" "$work/jq.jq"
}

# The --jq rows of a page of file rows: two paths beside jq on the page's
# file, and a filter beside jq and the libjq floor (the page's text handed
# to libjq).
jq_rows() {
  local body=$1 size=$2
  for f in '.data[0].id' '.data[].id' "$filter"; do check_jq "$f" "${list[@]}"; done
  local k0 j0 k1 j1 k2 j2 f2
  row "$size" "korvel --jq .data[0].id" "${list[@]}" --jq '.data[0].id'
  k0=$last_wall
  row "$size" "jq .data[0].id on the file" jq '.data[0].id' "$body"
  j0=$last_wall
  row "$size" "korvel --jq .data[].id" "${list[@]}" --jq '.data[].id'
  k1=$last_wall
  row "$size" "jq .data[].id on the file" jq '.data[].id' "$body"
  j1=$last_wall
  row "$size" "korvel --jq FILTER" "${list[@]}" --jq "$filter"
  k2=$last_wall
  row "$size" "jq FILTER on the file" jq "$filter" "$body"
  j2=$last_wall
  row "$size" "libjq floor FILTER on the file" "$floor" "$filter" "$body"
  f2=$last_wall
  awk -v k0="$k0" -v j0="$j0" -v k1="$k1" -v j1="$j1" -v k2="$k2" -v j2="$j2" -v f2="$f2" 'BEGIN {
    printf "  --jq .data[0].id takes %.2fx jq'"'"'s time, .data[].id %.2fx; FILTER %.2fx jq'"'"'s time, %.2fx the libjq floor'"'"'s\n",
      k0 / j0, k1 / j1, k2 / j2, k2 / f2
  }'
}

# The files list page of the megabytes asked: its rows printed as the table,
# as JSON and through --jq.
files_page() {
  local megabytes=$1 tables=$2
  body="$work/files-page.json"
  "$tools/bench/korvel_gen_model" file-list "$body" "$megabytes"
  size=$(stat -c %s "$body")
  serve "$body" /files
  list=("${korvel_env[@]}" "$korvel" files list)
  check_json "$body" "${list[@]}"
  printf "files list, one page of %d rows, %.1f MB\n" "$(jq '.data | length' "$body")" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')"
  if [ "$tables" = yes ]; then
    row "$size" "korvel files list --max 5 (goal 2x)" "${list[@]}" --max 5
    row "$size" "korvel files list (goal 4x)" "${list[@]}"
  fi
  row "$size" "korvel files list -o json (goal 4x)" "${list[@]}" -o json
  k_json=$last_wall
  row "$size" "curl | jq -c ." bash -c 'curl -sf -H "Authorization: Bearer $1" "$2" | jq -c .' curl-jq "$key" "$url/files"
  c_json=$last_wall
  jq_rows "$body" "$size"
  awk -v a="$k_json" -v b="$c_json" 'BEGIN { printf "  -o json takes %.2fx the time of curl | jq -c .\n", a / b }'
  rm -f "$body"
}

files_page "$megabytes" yes
files_page "$million_megabytes" no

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
