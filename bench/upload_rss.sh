#!/usr/bin/env bash
# Peak memory of `korvel files upload` sending a large file to the local
# service: the upload streams from disk, so the figure stays far below the
# file's size and close to that of a 1 MB upload (the program's own
# footprint, TLS library included). Usage: bench/upload_rss.sh [megabytes] (default 200).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVEL_BUILD_DIR:-$root/build}"
megabytes="${1:-200}"
key=bench-key
. "$root/bench/local_service.sh"

# Peak RSS in KiB of uploading the file $1 (in the work folder).
upload_rss() {
  (cd "$work" && env -i PATH="$PATH" HOME="$work" KORVEL_API_KEY=bench-key KORVEL_BASE_URL="$url" \
    /usr/bin/time -f %M -o "$work/rss" "$korvel" files upload "$1" -o id >/dev/null)
  cat "$work/rss"
}

head -c 1000000 /dev/urandom >"$work/small.pdf"
head -c $((megabytes * 1000 * 1000)) /dev/urandom >"$work/large.pdf"
size=$(stat -c %s "$work/large.pdf")
small_rss=$(upload_rss small.pdf)
large_rss=$(upload_rss large.pdf)
awk -v size="$size" -v small="$small_rss" -v large="$large_rss" 'BEGIN {
  printf "upload of 1 MB: korvel peak RSS %d KiB (%.1f MiB)\n", small, small / 1024
  printf "upload of %.0f MB: korvel peak RSS %d KiB (%.1f MiB), %.4f of the file size; %+d KiB over the 1 MB upload\n",
    size / 1e6, large, large / 1024, large * 1024 / size, large - small
}'
