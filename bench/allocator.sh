#!/usr/bin/env bash
# What each of the program's allocator settings buys: the same runs with the
# settings as built and with each one turned back to jemalloc's default
# through MALLOC_CONF (read after the built-in ones, so it wins):
#   - a batch of 1000 files of 1 KB at 50 upload workers (peak RSS);
#   - `korvel files get -o json` of a 100 MB record of small objects;
#   - `korvel files list --jq FILTER` on a page of a million rows (181 MB);
#   - `korvel --version`.
# Prints wall time and peak RSS of each, the prints best of three.
#   bench/allocator.sh [BUILD_DIR]    (default: build)
# The setting that keeps a batch's upload workers from holding a thread
# cache is made in code, not in MALLOC_CONF: `tcache:false` shows what a
# cache-free program would cost beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
key=bench-key
. "$root/bench/local_service.sh"
. "$root/bench/best_of.sh"

settings=("" "thp:default" "metadata_thp:disabled" "narenas:$((4 * $(nproc)))" "tcache:false")
name() { echo "${1:-as built}"; }

# "wall peak_MiB" of a print with the setting $1, best of three.
print_run() {
  local conf=$1
  shift
  best_of env -i PATH="$PATH" HOME="$work" KORVEL_API_KEY="$key" KORVEL_BASE_URL="$url" MALLOC_CONF="$conf" \
    "$korvel" "$@" | awk '{ printf "%7.3f s %8.1f MiB", $1, $3 / 1024 }'
}

echo "batch of 1000 files of 1 KB, 50 upload workers, 20 ms per upload:"
mkdir -p "$work/small"
for ((i = 0; i < 1000; i++)); do head -c 1024 /dev/urandom >"$work/small/doc$i.txt"; done
find "$work/small" -type f | sort >"$work/small.list"
for conf in "${settings[@]}"; do
  curl -sf -X POST "$url/_local/reset" >/dev/null
  curl -sf -X POST "$url/_local/uploads" -d '{"delayMs": 20}' >/dev/null
  env -i PATH="$PATH" HOME="$work" KORVEL_API_KEY="$key" KORVEL_BASE_URL="$url" MALLOC_CONF="$conf" \
    /usr/bin/time -f "%e %M" -o "$work/time" "$korvel" extract batch --files-from "$work/small.list" --using ex_bench \
    --upload-concurrency 50 -o id >/dev/null 2>"$work/err" || { echo "allocator: the batch failed" >&2; tail -5 "$work/err" >&2; exit 1; }
  awk -v n="$(name "$conf")" '{ printf "  %-24s %7.2f s %8.1f MiB\n", n, $1, $2 / 1024 }' "$work/time"
done
rm -rf "$work/small"

body="$work/record.json"
"$tools/bench/korvel_gen_model" file-objects "$body" 100
serve "$body" /files/file_bench
echo "files get -o json, a record of small objects, $(stat -c %s "$body" | awk '{ printf "%.1f", $1 / 1e6 }') MB:"
for conf in "${settings[@]}"; do
  printf "  %-24s %s\n" "$(name "$conf")" "$(print_run "$conf" files get file_bench -o json)"
done
rm -f "$body"

body="$work/page.json"
"$tools/bench/korvel_gen_model" file-list "$body" 181
serve "$body" /files
filter='.data | map(select(.metadata.pageCount > 20) | .id) | length'
echo "files list --jq FILTER, a page of $(jq '.data | length' "$body") rows:"
for conf in "${settings[@]}"; do
  printf "  %-24s %s\n" "$(name "$conf")" "$(print_run "$conf" files list --jq "$filter")"
done
rm -f "$body"

echo "korvel --version:"
for conf in "${settings[@]}"; do
  printf "  %-24s %s\n" "$(name "$conf")" "$(print_run "$conf" --version)"
done
