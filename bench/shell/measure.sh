#!/bin/sh
# Measures programs that show a page and report on standard output, on the
# display already set up (run it under tests/support/with-xvfb.sh):
#   first_message_ns=<CLOCK_REALTIME ns> rss_kb=<resident KiB>   (required)
#     pss_kb=<proportional KiB> may follow on that line          (optional)
#   round_trip_ms=<mean of the page's own round trips>          (optional)
# Each program is started RUNS times, the programs taking turns so that a
# busy machine weighs on all of them alike. Cold start is the time from just
# before the program is started to its first message. Prints, per program,
# the median cold start, resident memory (summed VmRSS, and summed Pss,
# which counts a page shared between the program's processes once) and
# round trip.
#
# Usage: measure.sh RUNS name=command [name=command ...]
# (a command is one word: a path to an executable)
set -eu

runs=$1
shift
results=$(mktemp)
trap 'rm -f "$results"' EXIT

i=0
while [ "$i" -lt "$runs" ]; do
    for spec in "$@"; do
        name=${spec%%=*}
        command=${spec#*=}
        start=$(date +%s%N)
        output=$(timeout 120 "$command" 2>/dev/null) || {
            echo "measure: $name failed on run $((i + 1))" >&2
            exit 1
        }
        first=$(printf '%s\n' "$output" | sed -n 's/.*first_message_ns=\([0-9]*\).*/\1/p')
        rss=$(printf '%s\n' "$output" | sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p')
        pss=$(printf '%s\n' "$output" | sed -n 's/.*pss_kb=\([0-9]*\).*/\1/p')
        trip=$(printf '%s\n' "$output" | sed -n 's/.*round_trip_ms=\([0-9.]*\).*/\1/p')
        if [ -z "$first" ] || [ -z "$rss" ]; then
            echo "measure: $name printed no first message" >&2
            exit 1
        fi
        echo "$name $(( (first - start) / 1000 )) $rss ${trip:--} ${pss:--}" >>"$results"
    done
    i=$((i + 1))
done

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-10s %16s %14s %10s %16s\n' program "cold start ms" "resident MB" "PSS MB" "round trip ms"
for spec in "$@"; do
    name=${spec%%=*}
    start_us=$(awk -v n="$name" '$1 == n { print $2 }' "$results" | median)
    rss_kb=$(awk -v n="$name" '$1 == n { print $3 }' "$results" | median)
    trip=$(awk -v n="$name" '$1 == n && $4 != "-" { print $4 }' "$results" | median)
    pss_kb=$(awk -v n="$name" '$1 == n && $5 != "-" { print $5 }' "$results" | median)
    pss_mb=$(echo "$pss_kb" | awk '{ if ($1 == "-") print "-"; else printf "%.1f", $1 / 1024 }')
    printf '%-10s %16.1f %14.1f %10s %16s\n' "$name" "$(echo "$start_us" | awk '{ print $1 / 1000 }')" \
        "$(echo "$rss_kb" | awk '{ print $1 / 1024 }')" "$pss_mb" "$trip"
done
