#!/bin/sh
# Speaks a text into the microphone of tests/support/with-pulseaudio.sh:
# espeak-ng's voice, converted by sox to the microphone's format (signed
# 16-bit little-endian mono at $ZORVANE_TEST_MIC_RATE) and written into
# $ZORVANE_TEST_MIC_FIFO at the pace of speech; the sound server hands it on
# to whoever records. Prints the seconds of audio written. Without a recording
# stream, the server drops what it reads.
# Usage: speak-into-mic.sh [-v voice] text...
set -eu

voice=en
if [ "${1:-}" = "-v" ]; then
    voice=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: speak-into-mic.sh [-v voice] text..." >&2; exit 2; }
fifo=${ZORVANE_TEST_MIC_FIFO:?run under tests/support/with-pulseaudio.sh}
rate=${ZORVANE_TEST_MIC_RATE:?run under tests/support/with-pulseaudio.sh}

dir=$(mktemp -d "${TMPDIR:-/tmp}/zorvane-speech-XXXXXX")
trap 'rm -rf "$dir"' EXIT

espeak-ng -v "$voice" -w "$dir/speech.wav" "$*"
sox "$dir/speech.wav" -t raw -r "$rate" -e signed-integer -b 16 -c 1 -L "$dir/speech.raw"
bytes=$(wc -c <"$dir/speech.raw")
# Written a tenth of a second at a time, as a microphone delivers it: the
# sound server hands a burst on at once, and a recording stream whose
# reader is late (a loaded machine) drops what overflows its buffer. The
# server keeps the FIFO open, so this never waits for a reader while the
# server runs; the bound is for a server that has gone.
chunk=$((rate / 10 * 2))
timeout 30 sh -c '
    i=0
    while [ $((i * $3)) -lt "$4" ]; do
        dd if="$1" bs="$3" skip="$i" count=1 2>/dev/null
        i=$((i + 1))
        sleep 0.1
    done >"$2"' sh "$dir/speech.raw" "$fifo" "$chunk" "$bytes"
awk -v bytes="$bytes" -v rate="$rate" 'BEGIN { printf "%.3f\n", bytes / 2 / rate }'
