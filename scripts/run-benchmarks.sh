#!/bin/sh
# Runs every benchmark of a build directory and prints its figures.
set -eu
build_dir=${1:-build}
status=0
for bench in "$build_dir"/bench/*/bench_* "$build_dir"/bench/bench_*; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench" || status=1
done
for script in "$(dirname "$0")"/../bench/*.sh; do
    [ -x "$script" ] || continue
    echo "== $(basename "$script")"
    "$script" "$build_dir" || status=1
done
exit $status
