# Sourced by the benchmark scripts that time the real binary from a pipe, after
# local_service.sh: builds the model generator and the pipe timer, and defines
# best_of. Sets timer and runs.
cmake --build "$build" -j3 --target korvel_gen_model korvel_pipe_timer >/dev/null
timer="$build/bench/korvel_pipe_timer"
runs=3

# The best (least wall time) of $runs runs of the command: "wall ttfb rss_kib bytes status".
best_of() {
  local best="" line
  for _ in $(seq "$runs"); do
    line=$("$timer" -- "$@")
    [ "$(echo "$line" | awk '{ print $5 }')" = 0 ] || { echo "$(basename "$0" .sh): $* failed" >&2; exit 1; }
    best=$(printf '%s\n%s\n' "$best" "$line" | awk 'NF { if (!seen || $1 < b) { b = $1; keep = $0; seen = 1 } } END { print keep }')
  done
  echo "$best"
}
