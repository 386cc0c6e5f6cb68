#!/bin/sh
# The time from RecordingSession::start to the first sample, on a private
# PulseAudio server fed with a tone (bench/audio/audio_capture_latency.cpp).
# Usage: bench/audio.sh [build dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build}
program="$build_dir/bench/audio/audio_capture_latency"
[ -x "$program" ] || { echo "audio.sh: $program is not built" >&2; exit 1; }
exec "$root/tests/support/with-pulseaudio.sh" "$program"
