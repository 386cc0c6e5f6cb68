#!/bin/sh
# The application's start-up against the bare GTK + WebKitGTK floor, 10
# runs each, taking turns on one private Xvfb display: our shell alone with
# one window, the real binary until its main page holds its first status,
# and the application's own configuration with a page that times 200
# `get_status` round trips.
# Usage: bench/app.sh [build dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build}
bare="$build_dir/bench/shell/shell_floor_bare"
shell="$build_dir/bench/shell/shell_floor_zorvane"
app="$build_dir/bench/app/app_first_status"
trip="$build_dir/bench/app/app_round_trip"
for program in "$bare" "$shell" "$app" "$trip"; do
    [ -x "$program" ] || { echo "app.sh: $program is not built" >&2; exit 1; }
done
# WebKit keeps its caches, and the application its data, under the XDG
# directories; keep the user's clean.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config"
exec "$root/tests/support/with-xvfb.sh" "$root/bench/shell/measure.sh" 10 "bare=$bare" "shell=$shell" "app=$app" "trip=$trip"
