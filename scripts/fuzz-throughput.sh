#!/bin/bash
# Prints, for each fuzz target of a fuzz build, how many inputs of its
# corpus (the queue of its last campaign when there is one, else the
# committed corpus) it runs per second of its own processor time, which
# the load of other programs on the machine does not change (afl-fuzz's
# own figure counts the wall clock). The target's replay driver runs the
# inputs over and over, RUNS runs in all (default 4000).
set -euo pipefail
build_dir=${1:-build-fuzz}
wanted=${RUNS:-4000}
root=$(cd "$(dirname "$0")/.." && pwd)
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1
for target in "$build_dir"/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target" | sed 's/^fuzz_//')
    queue="$build_dir/findings/$name/default/queue"
    [ -d "$queue" ] || queue="$root/tests/fuzz/corpus/$name"
    mapfile -t inputs < <(find "$queue" -maxdepth 1 -type f | sort)
    args=()
    while [ "${#args[@]}" -lt "$wanted" ]; do args+=("${inputs[@]}"); done
    runs=${#args[@]}
    times=$(mktemp)
    /usr/bin/time -o "$times" -f "%U %S" "$target" "${args[@]}" >/dev/null 2>&1
    seconds=$(awk '{ print $1 + $2 }' "$times")
    rm -f "$times"
    awk -v name="$name" -v runs="$runs" -v s="$seconds" 'BEGIN { printf "%s: %d runs in %.2f s of processor time, %.0f per second\n", name, runs, s, (s > 0 ? runs / s : 0) }'
done
