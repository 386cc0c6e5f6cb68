#!/bin/sh
# The app-server benchmarks (bench/app_server), run in a private network
# namespace with only loopback, since one of them starts the real Codex
# program. Usage: bench/app_server.sh [build dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build}
bench="$build_dir/bench/app_server/app_server_bench"
[ -x "$bench" ] || { echo "app_server.sh: $bench is not built" >&2; exit 1; }
export ZORVANE_CODEX_TOOL="$root/tools/codex/node_modules/.bin/codex"
exec "$root/tests/support/with-loopback-network.sh" "$bench"
