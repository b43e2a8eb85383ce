#!/usr/bin/env bash
# Batch submission against the local service with a per-upload delay (a
# stand-in for the network): `korvel extract batch` at 1, 5, 10 and 50 upload
# workers beside `xargs -P N curl -F` uploading the same files, with wall time,
# peak resident memory and the ratio of the two wall times.
#   bench/batch_upload.sh [small-files] [large-files] [large-megabytes] [delay-ms]
#   (defaults: 1000 files of 1 KB, 50 files of 20 MB, 20 ms)
# Goal: within 1.2x of the curl pool's wall time at the same concurrency, and
# a peak memory that does not grow with the file sizes, nor with the workers
# by more than their transfers need (1000 small files at 50: at most 60 MB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVEL_BUILD_DIR:-$root/build}"
small_count="${1:-1000}"
large_count="${2:-50}"
large_mb="${3:-20}"
delay_ms="${4:-20}"
key=bench-key
. "$root/bench/local_service.sh"

control() { curl -sf -X "$1" "$url$2" ${3:+-d "$3"} >/dev/null; }

# The file sets: small text files, and large files of random bytes.
mkdir -p "$work/small" "$work/large"
for ((i = 0; i < small_count; i++)); do
  head -c 1024 /dev/urandom >"$work/small/doc$i.txt"
done
head -c $((large_mb * 1048576)) /dev/urandom >"$work/large/doc0.pdf"
for ((i = 1; i < large_count; i++)); do cp "$work/large/doc0.pdf" "$work/large/doc$i.pdf"; done
find "$work/small" -type f | sort >"$work/small.list"
find "$work/large" -type f | sort >"$work/large.list"

# One timed command on a fresh service with the delay set: "wall rss peak".
timed() {
  control POST /_local/reset
  control POST /_local/uploads "{\"delayMs\": $delay_ms}"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
    echo "batch_upload: failed: $*" >&2; tail -5 "$work/err" >&2; exit 1; }
  local peak
  peak=$(curl -sf "$url/_local/uploads" | sed 's/.*"peak":\([0-9]*\).*/\1/')
  echo "$(cat "$work/time") $peak"
}

korvel_run() {
  KORVEL_BASE_URL="$url" KORVEL_API_KEY="$key" timed "$korvel" extract batch --files-from "$1" --using ex_bench \
    --upload-concurrency "$2" -o id
}
curl_run() {
  timed xargs -P "$2" -n 1 -a "$1" -I{} curl -sf -o /dev/null -H "Expect:" -H "Authorization: Bearer $key" -F "file=@{}" \
    "$url/files/upload"
}

for set in small large; do
  if [ "$set" = small ]; then
    echo "$small_count files of 1 KB, ${delay_ms} ms per upload:"
  else
    echo "$large_count files of $large_mb MB, ${delay_ms} ms per upload:"
  fi
  printf '  %-8s %-28s %-28s %s\n' workers "korvel (wall, peak RSS)" "curl pool (wall, peak RSS)" "korvel/curl"
  for workers in 1 5 10 50; do
    read -r k_wall k_rss k_peak < <(korvel_run "$work/$set.list" "$workers")
    read -r c_wall c_rss _ < <(curl_run "$work/$set.list" "$workers")
    awk -v w="$workers" -v kw="$k_wall" -v kr="$k_rss" -v kp="$k_peak" -v cw="$c_wall" -v cr="$c_rss" 'BEGIN {
      printf "  %-8s %7.2f s %8.1f MB (%2d at once) %7.2f s %8.1f MB          %.2fx\n", w, kw, kr / 1024, kp, cw, cr / 1024, kw / cw
    }'
  done
done
