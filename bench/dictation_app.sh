#!/bin/sh
# The dictation in the real application, each program on a private
# PulseAudio server and Xvfb display of its own: the shortcut's key press
# to the first captured sample beside the bare RecordingSession::start on
# the same server (bench/dictation/dictation_start_latency.cpp), then the
# memory of the application, its web processes and the worker around a
# 60-second dictation spoken by espeak-ng (bench/dictation/dictation_memory.cpp),
# then how long the main window's tabs and edits take while a stop holds a
# 10-second recognition (bench/dictation/held_recognition_latency.cpp).
# Usage: bench/dictation_app.sh [build dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build}
status=0
for name in dictation_start_latency dictation_memory held_recognition_latency; do
    program="$build_dir/bench/dictation/$name"
    [ -x "$program" ] || { echo "dictation_app.sh: $program is not built" >&2; exit 1; }
    "$root/tests/support/with-pulseaudio.sh" "$root/tests/support/with-xvfb.sh" "$program" || status=1
done
exit $status
