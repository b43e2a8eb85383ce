#!/usr/bin/env bash
# What a clean build costs, in CPU time (user+sys) rather than wall time, since the
# machine is shared and wall time depends on who else is busy. No compiler cache.
#   bench/build_cost.sh [source-dir] [build-dir]
# Prints, in this order:
#   - parse cost (g++ -fsyntax-only, best of 3) of a file including only
#     sdk/client/client.hpp against one including only sdk/error.hpp;
#   - a clean build of the release tree (everything scripts/test builds), -j3;
#   - the test suite on that tree, -j3 (skip with KORVEL_BUILD_COST_TESTS=0);
#   - a clean build of the program as README.md's Install builds it, which
#     scripts/test adds: Release, without tests, benchmarks and examples
#     (skip with KORVEL_BUILD_COST_RELEASE=0);
#   - a clean build of the fuzz targets with clang (only with KORVEL_BUILD_COST_FUZZ=1).
# The build folder is removed and made afresh.
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
build="${2:-$src/build-cost}"
jobs="${KORVEL_BUILD_COST_JOBS:-3}"
export CCACHE_DISABLE=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "user+sys wall" of the command, in seconds.
cpu_of() {
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >"$work/out" 2>&1 || { tail -n 40 "$work/out" >&2; return 1; }
  awk '{ printf "%.2f %.1f\n", $1 + $2, $3 }' "$work/time"
}

rm -rf "$build"
cmake -S "$src" -B "$build" -G Ninja >/dev/null

# The compile flags of the SDK's sources, for the parse figures.
flags=$(python3 - "$build/compile_commands.json" <<'EOF'
import json, shlex, sys
# Any of the SDK library's units: the library compiles its sources a few to a
# unit, so its sources may have no entry of their own.
for entry in json.load(open(sys.argv[1])):
    if "korvel_sdk.dir" in entry.get("output", entry["command"]):
        args = shlex.split(entry["command"])
        # "-isystem DIR" comes as two words.
        out, i = [], 1
        while i < len(args):
            a = args[i]
            if a == "-isystem" and i + 1 < len(args):
                out += [a, args[i + 1]]; i += 2; continue
            if a.startswith(("-I", "-D", "-std=")) or (a.startswith("-isystem") and a != "-isystem"):
                out.append(a)
            i += 1
        print(shlex.join(out))
        break
EOF
)
[ -n "$flags" ] || { echo "build_cost: no compile flags for the SDK library" >&2; exit 1; }

parse_cost() {
  echo "#include \"$1\"" >"$work/probe.cpp"
  best=""
  for _ in 1 2 3; do
    # shellcheck disable=SC2086
    t=$(cpu_of g++ $flags -fsyntax-only "$work/probe.cpp" | cut -d' ' -f1)
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}
client=$(parse_cost sdk/client/client.hpp)
error=$(parse_cost sdk/error.hpp)
awk -v c="$client" -v e="$error" 'BEGIN {
  printf "parse sdk/client/client.hpp: %.2f s CPU\n", c
  printf "parse sdk/error.hpp:         %.2f s CPU\n", e
  printf "ratio:                       %.1fx\n", c / e
}'

read -r b_cpu b_wall < <(cpu_of cmake --build "$build" -j "$jobs")
printf "clean build (-j%s): %.1f CPU-min (%.1f min wall)\n" "$jobs" "$(awk -v s="$b_cpu" 'BEGIN{print s/60}')" "$(awk -v s="$b_wall" 'BEGIN{print s/60}')"

total=$b_cpu
if [ "${KORVEL_BUILD_COST_TESTS:-1}" = 1 ]; then
  # A failing test still gives the figure; the failures are listed after it.
  read -r t_cpu t_wall < <(cpu_of sh -c 'ctest "$@" >"$0" 2>&1; true' "$work/tests" --test-dir "$build" -j "$jobs" --timeout 300 --output-on-failure)
  printf "tests (-j%s):       %.1f CPU-min (%.1f min wall)\n" "$jobs" "$(awk -v s="$t_cpu" 'BEGIN{print s/60}')" "$(awk -v s="$t_wall" 'BEGIN{print s/60}')"
  grep -E "tests passed|tests failed|\*\*\*Failed|\(Failed\)|\(Timeout\)" "$work/tests" | sed 's/^/  /' || true
  total=$(awk -v a="$total" -v b="$t_cpu" 'BEGIN { print a + b }')
fi

if [ "${KORVEL_BUILD_COST_RELEASE:-1}" = 1 ]; then
  release="$build-release"
  rm -rf "$release"
  cmake -S "$src" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF -DKORVEL_BUILD_EXAMPLES=OFF >/dev/null
  read -r r_cpu r_wall < <(cpu_of cmake --build "$release" -j "$jobs")
  printf "release build (-j%s): %.1f CPU-min (%.1f min wall)\n" "$jobs" "$(awk -v s="$r_cpu" 'BEGIN{print s/60}')" "$(awk -v s="$r_wall" 'BEGIN{print s/60}')"
  total=$(awk -v a="$total" -v b="$r_cpu" 'BEGIN { print a + b }')
  rm -rf "$release"
fi

if [ "${KORVEL_BUILD_COST_FUZZ:-0}" = 1 ]; then
  fuzz="$build-fuzz"
  rm -rf "$fuzz"
  CXX=clang++ cmake -S "$src" -B "$fuzz" -G Ninja -DKORVEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  read -r f_cpu f_wall < <(cpu_of cmake --build "$fuzz" -j "$jobs" --target korvel_fuzz_targets)
  printf "fuzz build (-j%s):  %.1f CPU-min (%.1f min wall)\n" "$jobs" "$(awk -v s="$f_cpu" 'BEGIN{print s/60}')" "$(awk -v s="$f_wall" 'BEGIN{print s/60}')"
  total=$(awk -v a="$total" -v b="$f_cpu" 'BEGIN { print a + b }')
fi
printf "total:              %.1f CPU-min\n" "$(awk -v s="$total" 'BEGIN{print s/60}')"
