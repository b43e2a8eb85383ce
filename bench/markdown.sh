#!/usr/bin/env bash
# The markdown view of parse results.
#   bench/markdown.sh [BUILD_DIR] [MEGABYTES]    (defaults: build, 20)
# 1. Renders a generated markdown document of MEGABYTES for a colour terminal:
#    render time, MB/s and peak resident memory (best of three).
# 2. Renders the CommonMark reference parser's pathological inputs (and the
#    deep and emphasis-heavy shapes found against this view) at their suite's
#    size and at ten times that: bytes in, bytes of terminal text out, and
#    the render time of each.
# 3. `korvel parse` of a stored markdown document of that size against the
#    local service, standard output a pipe to /dev/null, beside `cat` of the
#    same bytes: wall time and peak resident memory of each (best of three).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
megabytes=${2:-20}
cmake --build "$build" --target korvel_bench_markdown korvel_bench_markdown_pathological korvel korvel-local-service >/dev/null

echo "== render for a terminal"
best=""
for _ in 1 2 3; do
  line=$("$build/bench/korvel_bench_markdown" "$megabytes")
  seconds=$(sed -n 's/.*render \([0-9.]*\) s.*/\1/p' <<<"$line")
  best=$(printf '%s\n%s\t%s\n' "$best" "$seconds" "$line" | awk -F'\t' 'NF == 2 { if (!seen || $1 < b) { b = $1; keep = $2; seen = 1 } } END { print keep }')
done
echo "$best"

echo "== pathological inputs at 1x and 10x"
"$build/bench/korvel_bench_markdown_pathological" 1 10

work=$(mktemp -d)
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/ready"
"$build/localservice/korvel-local-service" --api-key bench-key --exit-with-parent >"$work/ready" 2>"$work/service.log" &
service_pid=$!
read -r _ _ base_url <"$work/ready"
export KORVEL_API_KEY=bench-key KORVEL_BASE_URL="$base_url"
unset KORVEL_OUTPUT NO_COLOR CLICOLOR CLICOLOR_FORCE
curl -fsS -X POST "$base_url/_local/settings" -d '{"runFetches": 0}' >/dev/null

# Pages of long prose and a table, split at form feeds: each page becomes a
# chunk. Few paragraphs per page keep the service's block records small.
python3 - "$work/big.md" "$megabytes" <<'PY'
import sys
path, size = sys.argv[1], float(sys.argv[2]) * 1e6
words = " ".join("the supplier **Northwind** invoiced *EUR 12.50* for `item` on the order" for _ in range(60))
page = "# Page {n}\n\n" + words + "\n\n| Item | Qty |\n|---|--:|\n| Widget | {n} |\n\f"
with open(path, "w") as out:
    written, n = 0, 1
    while written < size:
        text = page.format(n=n)
        out.write(text)
        written += len(text)
        n += 1
PY
file_id=$("$build/cmd/korvel/korvel" files upload "$work/big.md" -o id 2>/dev/null)
"$build/cmd/korvel/korvel" parse "$file_id" >"$work/expected.md" 2>/dev/null
bytes=$(wc -c <"$work/expected.md")

measure() {  # label, command...: best wall seconds and its peak RSS
  local label=$1 best_line=""
  shift
  for _ in 1 2 3; do
    local start end kb
    start=$EPOCHREALTIME
    /usr/bin/time -o "$work/time" -f '%M' "$@" >/dev/null 2>/dev/null
    end=$EPOCHREALTIME
    kb=$(cat "$work/time")
    best_line=$(printf '%s\n%s %s\n' "$best_line" "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')" "$kb" | awk 'NF { if (!seen || $1 < b) { b = $1; keep = $0; seen = 1 } } END { print keep }')
  done
  awk -v label="$label" -v bytes="$bytes" '{ printf "%-28s %7.3f s  peak RSS %7.1f MB  (%d bytes of markdown)\n", label, $1, $2 / 1024, bytes }' <<<"$best_line"
}

echo "== korvel parse in a pipe beside cat"
measure "korvel parse (pipe)" "$build/cmd/korvel/korvel" parse "$file_id"
measure "cat of the same bytes" cat "$work/expected.md"
