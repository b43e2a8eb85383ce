# Sourced by the benchmark scripts that time the real binary from a pipe, after
# local_service.sh: builds the model generator and the pipe timer, and defines
# best_of. Sets tools, timer and runs. The tools come from KORVEL_BENCH_TOOLS,
# a build folder of this tree, when the measured build is another tree's:
#   KORVEL_BENCH_TOOLS=build bench/print_list.sh 32 ../before/build
tools=${KORVEL_BENCH_TOOLS:-$build}
cmake --build "$tools" -j3 --target korvel_gen_model korvel_pipe_timer >/dev/null
timer="$tools/bench/korvel_pipe_timer"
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
