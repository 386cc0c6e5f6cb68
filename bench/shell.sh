#!/bin/sh
# The shell's start-up floor: a bare GTK + WebKitGTK program against our
# shell showing the same page, 10 runs each on one private Xvfb display.
# Usage: bench/shell.sh [build dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build}
bare="$build_dir/bench/shell/shell_floor_bare"
ours="$build_dir/bench/shell/shell_floor_zorvane"
for program in "$bare" "$ours"; do
    [ -x "$program" ] || { echo "shell.sh: $program is not built" >&2; exit 1; }
done
# WebKit keeps its caches under the XDG directories; keep the user's clean.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config"
exec "$root/tests/support/with-xvfb.sh" "$root/bench/shell/measure.sh" 10 "bare=$bare" "zorvane=$ours"
