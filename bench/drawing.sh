#!/bin/sh
# Drawing the main window against its floor, on one private Xvfb display:
# the real binary and a bare GTK + WebKitGTK program showing the same built
# page (its preview) in a window of the same size, taking turns, with the
# policy the application picks on this machine given to the floor as well
# (and the floor once more with WebKit's default policy when that differs).
# Then the six tab switches, in the real application and in the floor (whose
# page then gets the application's bridge, answering the calls the tabs make
# as the application does: floor_bridge.h): one run for the web process's CPU
# and memory, one for click to paint.
# Prints the medians, each with its floor and ratio.
# Usage: bench/drawing.sh [build dir]   (ZORVANE_DRAWING_ROUNDS, default 3;
# ZORVANE_DRAWING_TABS_ONLY=1 leaves out the start-up; ZORVANE_TABS_HISTORY
# and ZORVANE_TABS_DICTIONARY size both programs' lists, see tab_data.h)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-build}" && pwd)
rounds=${ZORVANE_DRAWING_ROUNDS:-3}
app="$build_dir/app/zorvane"
drawing="$build_dir/bench/app/app_drawing"
floor="$build_dir/bench/app/page_floor"
tabs="$build_dir/bench/app/app_tabs"
choice="$build_dir/bench/app/rendering_choice"
dist="$build_dir/desktop/frontend/dist"
for program in "$app" "$drawing" "$floor" "$tabs" "$choice"; do
    [ -x "$program" ] || { echo "drawing.sh: $program is not built" >&2; exit 1; }
done
[ -f "$dist/index.html" ] || { echo "drawing.sh: $dist holds no built page" >&2; exit 1; }

if [ -z "${ZORVANE_DRAWING_INNER:-}" ]; then
    ZORVANE_DRAWING_INNER=1 exec "$root/tests/support/with-xvfb.sh" "$0" "$build_dir"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config"
# Each round starts as a first start would: no shader cache kept between runs.
export MESA_SHADER_CACHE_DISABLE=true
results="$scratch/results"

line=$("$choice")
policy=${line##*policy=}
renderer=${line#gl_renderer=}
renderer=${renderer% chosen_from=*}
seen=${line#* chosen_from=}
seen=${seen% choice_ms=*}
choice_ms=${line#* choice_ms=}
choice_ms=${choice_ms% policy=*}

record() { # name command...
    name=$1
    shift
    rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
    output=$(timeout 180 "$@" 2>/dev/null) || { echo "drawing.sh: $name failed" >&2; exit 1; }
    echo "$name $output" >>"$results"
}

tabs_only=${ZORVANE_DRAWING_TABS_ONLY:-}
i=0
while [ "$i" -lt "$rounds" ]; do
    if [ -z "$tabs_only" ]; then
        record floor "$drawing" "$floor" "$dist" "$policy"
        record app "$drawing" "$app"
        if [ "$policy" != default ]; then
            record floor_default "$drawing" "$floor" "$dist" default
        fi
    fi
    record floor_tabs "$floor" --tabs "$dist" "$policy"
    record app_tabs "$tabs"
    record floor_paint env ZORVANE_TABS_PAINT=1 "$floor" --tabs "$dist" "$policy"
    record app_paint env ZORVANE_TABS_PAINT=1 "$tabs"
    i=$((i + 1))
done

# median NAME KEY: the median of KEY over the rows of NAME ("-" when none).
median() {
    awk -v n="$1" -v k="$2" '$1 == n { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == k) print kv[2] } }' "$results" |
        sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2fx", a / b }'; }
mb() { awk -v v="$1" 'BEGIN { if (v == "-") print "-"; else printf "%.1f", v / 1024 }'; }
row() { printf '%-38s %10s %10s %8s   %s\n' "$1" "$2" "$3" "$4" "$5"; }

if [ -z "$tabs_only" ]; then
    echo "drawing: median of $rounds rounds; OpenGL: $renderer"
    echo "policy chosen: $policy, from \"$seen\" in $choice_ms ms (on a thread beside the start-up)"
    row figure app floor ratio target
    for key in first_paint_ms settled_ms cpu_ms web_cpu_ms; do
        a=$(median app "$key")
        f=$(median floor "$key")
        case $key in
        first_paint_ms) label="start -> first paint of the page (ms)" target="at most 1.3x" ;;
        settled_ms) label="start -> window fully drawn (ms)" target="" ;;
        cpu_ms) label="CPU over the first 30 s (ms)" target="at most 2x" ;;
        web_cpu_ms) label="  of which the web process (ms)" target="" ;;
        esac
        row "$label" "$a" "$f" "$(ratio "$a" "$f")" "$target"
    done
    a=$(median app pss_kb)
    f=$(median floor pss_kb)
    row "Pss at 30 s (MB)" "$(mb "$a")" "$(mb "$f")" "$(ratio "$a" "$f")" ""
    if [ "$policy" != default ]; then
        echo "the floor with WebKit's default policy (accelerated compositing on $renderer):"
        for key in first_paint_ms settled_ms cpu_ms; do
            row "  $key" "" "$(median floor_default "$key")" "" ""
        done
    fi
fi

# met VALUE FLOOR: under 150 ms and at most 1.2x the floor.
met() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-") print "-"; else if (a < 150 && a <= 1.2 * b) print "yes"; else print "no" }'; }

echo "tab switches: median of $rounds rounds, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "web-process CPU from the click until it is quiet (ms); target under 150 and at most 1.2x the floor"
row tab app floor ratio "met (UI process)"
for tab in home transcription refinement history dictionary settings; do
    a=$(median app_tabs "tab_${tab}_web_ms")
    f=$(median floor_tabs "tab_${tab}_web_ms")
    row "  $tab" "$a" "$f" "$(ratio "$a" "$f")" "$(met "$a" "$f") (UI: $(median app_tabs "tab_${tab}_ui_ms"))"
done
echo "click -> first changed frame, and -> last changed frame (ms); target under 100 to the first"
row tab app floor ratio "app, last frame (floor)"
for tab in home transcription refinement history dictionary settings; do
    a=$(median app_paint "tab_${tab}_paint_ms")
    f=$(median floor_paint "tab_${tab}_paint_ms")
    row "  $tab" "$a" "$f" "$(ratio "$a" "$f")" "$(median app_paint "tab_${tab}_drawn_ms") ($(median floor_paint "tab_${tab}_drawn_ms"))"
done
idle=$(median app_tabs idle_pss_kb)
visited=$(median app_tabs visited_pss_kb)
row "Pss idle -> after every tab (MB)" "$(mb "$visited")" "$(mb "$idle")" "$(ratio "$visited" "$idle")" "under 1.25x (floor: idle)"
idle=$(median app_tabs idle_web_pss_kb)
visited=$(median app_tabs visited_web_pss_kb)
grown=$(awk -v a="$visited" -v b="$idle" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "+%.1f", (a - b) / 1024 }')
row "  web process alone (MB)" "$(mb "$visited")" "$(mb "$idle")" "$grown" "at most idle + 30 MB"
for part in anon file shmem; do
    idle=$(median app_tabs "idle_web_${part}_kb")
    visited=$(median app_tabs "visited_web_${part}_kb")
    grown=$(awk -v a="$visited" -v b="$idle" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "+%.1f", (a - b) / 1024 }')
    row "    of which $part (MB)" "$(mb "$visited")" "$(mb "$idle")" "$grown" ""
done
