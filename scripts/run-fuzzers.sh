#!/bin/sh
# Runs each AFL++ fuzz target of a fuzz build for FUZZ_SECONDS (default 120),
# seeded with its committed corpus. Findings land in build-fuzz/findings/.
set -eu
build_dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-120}
root=$(cd "$(dirname "$0")/.." && pwd)
export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
status=0
for target in "$build_dir"/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target" | sed 's/^fuzz_//')
    corpus="$root/tests/fuzz/corpus/$name"
    out="$build_dir/findings/$name"
    rm -rf "$out"
    echo "== fuzzing $name for ${seconds}s"
    afl-fuzz -i "$corpus" -o "$out" -V "$seconds" -- "$target" >/dev/null || status=1
    crashes=$(find "$out" -path '*crashes/id*' | wc -l)
    hangs=$(find "$out" -path '*hangs/id*' | wc -l)
    echo "   crashes: $crashes, hangs: $hangs"
    [ "$crashes" = 0 ] || status=1
done
exit $status
