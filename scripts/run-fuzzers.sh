#!/bin/bash
# Runs the AFL++ fuzz targets of a fuzz build (make fuzz), each seeded with
# its committed corpus, in persistent mode:
#   FUZZ_SECONDS  how long each target runs at most (default 120)
#   FUZZ_EXECS    stop a target after about this many executions instead
#   FUZZ_JOBS     how many targets run at once (default 2)
#   FUZZ_TARGETS  which targets, by name (default all)
# Findings land in <build>/findings/<name>/; the last lines are one summary
# per target: executions, executions per second, crashes and hangs. Fails
# when any target crashed or hung.
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-120}
jobs=${FUZZ_JOBS:-2}
limits=(-V "$seconds")
[ -n "${FUZZ_EXECS:-}" ] && limits+=(-E "$FUZZ_EXECS")
root=$(cd "$(dirname "$0")/.." && pwd)
export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
# The build carries the address sanitizer: no memory limit, and a
# sanitizer finding must abort so that afl-fuzz sees a crash.
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0

names=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
    read -r -a names <<<"$FUZZ_TARGETS"
else
    for target in "$build_dir"/tests/fuzz/fuzz_*; do
        [ -x "$target" ] && names+=("$(basename "$target" | sed 's/^fuzz_//')")
    done
fi

run_one() {
    local name=$1
    local out="$build_dir/findings/$name"
    rm -rf "$out"
    mkdir -p "$build_dir/findings"
    # afl-fuzz empties its output directory, so its log goes beside it.
    afl-fuzz -i "$root/tests/fuzz/corpus/$name" -o "$out" -m none "${limits[@]}" -- "$build_dir/tests/fuzz/fuzz_$name" \
        >"$out.log" 2>&1 || true
}

running=0
for name in "${names[@]}"; do
    echo "== fuzzing $name for ${seconds}s"
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

status=0
for name in "${names[@]}"; do
    stats="$build_dir/findings/$name/default/fuzzer_stats"
    if [ ! -f "$stats" ]; then
        echo "$name: did not start (see $build_dir/findings/$name.log)"
        status=1
        continue
    fi
    value() { sed -n "s/^$1 *: *//p" "$stats"; }
    crashes=$(find "$build_dir/findings/$name" -path '*crashes/id*' | wc -l)
    hangs=$(find "$build_dir/findings/$name" -path '*hangs/id*' | wc -l)
    echo "$name: $(value execs_done) executions in $(value run_time)s, $(value execs_per_sec) per second, crashes: $crashes, hangs: $hangs"
    [ "$crashes" = 0 ] && [ "$hangs" = 0 ] || status=1
done
exit $status
