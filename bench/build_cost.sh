#!/usr/bin/env bash
# What a clean build costs, in CPU time (user+sys) rather than wall time, since the
# machine is shared and wall time depends on who else is busy. No compiler cache.
#   bench/build_cost.sh [source-dir] [build-dir]
# Prints, in this order:
#   - parse cost (g++ -fsyntax-only: CPU time, best of 3, and the compiler's
#     memory, which does not vary with the load) of a file including only
#     sdk/client/client.hpp against one including only sdk/error.hpp, and of
#     the two ways a program includes the SDK: the one include sdk/korvel.hpp,
#     and the single headers of a program that calls only api.Files (the
#     aggregate client, the options and the two record headers of its calls);
#   - the parse cost of each records topic header (each sdk/*.hpp that names
#     a KORVEL_TOPIC), alone in a file, as a ratio to sdk/error.hpp;
#   - the parse cost of each command file (each .cpp under internal/cli) as a
#     ratio to internal/cli/config.cpp;
#   (with KORVEL_BUILD_COST_PARSE_ONLY=1 it stops here: the parse figures alone,
#   in a few minutes, the build folder only configured)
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

# The compile flags (-I, -D, -std) of a library's sources, for the parse figures.
flags_of() {
  python3 - "$build/compile_commands.json" "$1" <<'EOF'
import json, shlex, sys
# Any of the library's units: a library compiles its sources a few to a
# unit, so its sources may have no entry of their own.
for entry in json.load(open(sys.argv[1])):
    if f"/{sys.argv[2]}.dir/" in entry.get("output", entry["command"]):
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
}
sdk_flags=$(flags_of korvel_sdk)
[ -n "$sdk_flags" ] || { echo "build_cost: no compile flags for the SDK library" >&2; exit 1; }
cli_flags=$(flags_of korvel_cli)
[ -n "$cli_flags" ] || { echo "build_cost: no compile flags for the command library" >&2; exit 1; }

# The least CPU time (user+sys, seconds) of three parses of a source file, or
# of a file that includes only the header, with the flags of its library,
# then the memory the compiler's collected heap took (kB, from -ftime-report):
# a figure that stays the same from run to run and from machine to machine,
# where times follow the load. Keeps its timings apart, so that several run
# at once.
parse_cost() {
  local file=$1 flags=$sdk_flags own best="" t
  own=$(mktemp -d "$work/parse.XXXXXX")
  case "$file" in
    # One header, or several joined by "+".
    *.hpp)
      local header
      : >"$own/probe.cpp"
      for header in ${file//+/ }; do echo "#include \"$header\"" >>"$own/probe.cpp"; done
      file="$own/probe.cpp"
      ;;
    internal/*) flags=$cli_flags ;;
  esac
  for _ in 1 2 3; do
    # shellcheck disable=SC2086
    /usr/bin/time -f "%U %S" -o "$own/time" g++ $flags -fsyntax-only "$file" >"$own/out" 2>&1 ||
      { echo "build_cost: cannot parse $1" >&2; tail -n 40 "$own/out" >&2; return 1; }
    t=$(awk '{ print $1 + $2 }' "$own/time")
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  # shellcheck disable=SC2086
  g++ $flags -fsyntax-only -ftime-report "$file" 2>&1 | awk -v t="$best" '
    / TOTAL / { m = $NF; k = m + 0; if (m ~ /M$/) k *= 1024; if (m ~ /G$/) k *= 1048576 }
    END { print t, k }'
}
cd "$src"
client=$(parse_cost sdk/client/client.hpp)
error=$(parse_cost sdk/error.hpp)
umbrella=$(parse_cost sdk/korvel.hpp)
files_only=$(parse_cost sdk/client/client.hpp+sdk/option/option.hpp+sdk/files.hpp+sdk/file_requests.hpp)
awk -v c="$client" -v e="$error" -v u="$umbrella" -v f="$files_only" 'BEGIN {
  split(c, cf, " "); split(e, ef, " "); split(u, uf, " "); split(f, ff, " ")
  printf "parse sdk/client/client.hpp: %.2f s CPU, %.0f MB\n", cf[1], cf[2] / 1024
  printf "parse sdk/error.hpp:         %.2f s CPU, %.0f MB\n", ef[1], ef[2] / 1024
  printf "ratio:                       %.1fx (memory %.1fx)\n", cf[1] / ef[1], cf[2] / ef[2]
  printf "parse sdk/korvel.hpp:        %.2f s CPU, %.0f MB (%.1fx sdk/error.hpp, memory %.1fx)\n", uf[1], uf[2] / 1024, uf[1] / ef[1], uf[2] / ef[2]
  printf "parse a files-only program:  %.2f s CPU, %.0f MB (%.1fx sdk/error.hpp, memory %.1fx)\n", ff[1], ff[2] / 1024, ff[1] / ef[1], ff[2] / ef[2]
  printf "  (sdk/client/client.hpp, sdk/option/option.hpp, sdk/files.hpp, sdk/file_requests.hpp)\n"
}'

# "  file  ratio" for each file against the reference file, in the files'
# order. The files are parsed $jobs at a time, and the reference again after
# every $jobs of them, so that its time is taken under the load theirs is
# taken under, at every stage of the run; the median of its best-of-three
# times, the statistic each file gets, is the reference. A file that does not compile alone (it leans on what the files
# of its unit include) says so in its row, with the compiler's message on
# standard error, and the others still print.
ratios() {
  local reference_file=$1 reference
  shift
  export -f parse_cost
  export work sdk_flags cli_flags
  printf '%s\n' "$@" | sort -u | grep -vxF "$reference_file" |
    awk -v r="$reference_file" -v n="$jobs" 'NR % n == 1 { print r " " NR } { print }' |
    xargs -P "$jobs" -L1 bash -c 't=$(parse_cost "$1") && echo "$t" >"$work/cost_${1//\//_}${2:+_$2}"' _ || true
  # The reference's median time, and its memory.
  reference=$(cat "$work/cost_${reference_file//\//_}"_* | sort -g | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }')
  echo "$reference" >"$work/cost_${reference_file//\//_}"
  for file in "$@"; do
    if [ -s "$work/cost_${file//\//_}" ]; then
      awk -v f="$file" -v r="$reference" '{ split(r, rf, " "); printf "  %-44s %.1fx  (memory %.1fx)\n", f, $1 / rf[1], $2 / rf[2] }' "$work/cost_${file//\//_}"
    else
      printf "  %-44s does not compile alone\n" "$file"
    fi
  done
}
mapfile -t topics < <(grep -l '^#define KORVEL_TOPIC ' sdk/*.hpp)
echo "parse of each records topic, as a ratio to sdk/error.hpp:"
ratios sdk/error.hpp "${topics[@]}"
mapfile -t commands < <(find internal/cli -name '*.cpp' | sort)
echo "parse of each command file, as a ratio to internal/cli/config.cpp:"
ratios internal/cli/config.cpp "${commands[@]}"
cd - >/dev/null
if [ "${KORVEL_BUILD_COST_PARSE_ONLY:-0}" = 1 ]; then
  exit 0
fi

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
