# Sourced by the benchmark scripts: builds korvel and the local service, makes
# a work folder, and starts the service with the key "$key" (both stopped and
# removed on exit). Sets korvel, work, service_pid and url, and defines serve.
# Expects root, build and key to be set. A build folder made already is built
# from its own sources, so that the scripts can time another tree's binary
# (the tree before a change) beside this one's; the service is then the one
# of KORVEL_BENCH_TOOLS, a build folder of this tree, when that is set, so
# that both binaries talk to the same service.
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j3 --target korvel >/dev/null
korvel="$build/cmd/korvel/korvel"
service_build=${KORVEL_BENCH_TOOLS:-$build}
cmake --build "$service_build" -j3 --target korvel-local-service >/dev/null
service="$service_build/localservice/korvel-local-service"

work=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/ready"
"$service" --port 0 --api-key "$key" >"$work/ready" 2>"$work/service.err" &
service_pid=$!
# Held open for the service's lifetime, so that it never writes into a closed pipe.
exec 3<"$work/ready"
# The first line is the address; the read ends at the deadline if the service never says it.
read -r -t 20 line <&3 || { echo "$(basename "$0"): the local service did not start" >&2; cat "$work/service.err" >&2; exit 1; }
url="${line#listening on }"

# serve FILE PATH: the service answers the next requests of PATH (up to 100)
# with the file's bytes, and nothing an earlier serve had left.
serve() {
  curl -sf -X POST "$url/_local/reset" >/dev/null
  python3 -c 'import json, sys
body = open(sys.argv[1], encoding="utf-8").read()
json.dump({"path": sys.argv[2], "responses": [{"status": 200, "bodyText": body, "times": 100}]},
          open(sys.argv[3], "w"))' "$1" "$2" "$work/script.json"
  curl -sf -H 'Content-Type: application/json' --data-binary @"$work/script.json" "$url/_local/script" >/dev/null
  rm -f "$work/script.json"
}
