#!/usr/bin/env bash
# Prints the request path's figures: small GETs per second with and without
# connection reuse, and the client's peak memory while uploading a 50 MB file.
#   bench/requestpath.sh [build-dir]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j4 --target korvel_bench_requestpath | { grep -E "error|FAILED" || true; }
bench="$build/bench/korvel_bench_requestpath"

work=$(mktemp -d)
coproc SERVER { "$bench" serve; }
cleanup() { exec {SERVER[1]}>&- 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
read -r port <&"${SERVER[0]}"
url="http://127.0.0.1:$port"

"$bench" gets "$url" "${KORVEL_BENCH_REQUESTS:-5000}"
head -c $((50 * 1024 * 1024)) /dev/urandom >"$work/big.pdf"
"$bench" upload "$url" "$work/big.pdf" stream
"$bench" upload "$url" "$work/big.pdf" memory
