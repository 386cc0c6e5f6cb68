#!/bin/sh
# Speaks a text into the microphone of tests/support/with-pulseaudio.sh:
# espeak-ng's voice, converted by sox to the microphone's format (signed
# 16-bit little-endian mono at $ZORVANE_TEST_MIC_RATE) and written into
# $ZORVANE_TEST_MIC_FIFO at once; the sound server hands it on to whoever
# records. Prints the seconds of audio written. Without a recording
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
# The server keeps the FIFO open, so this never waits for a reader while
# the server runs; the bound is for a server that has gone.
timeout 10 sh -c 'cat "$1" >"$2"' sh "$dir/speech.raw" "$fifo"
bytes=$(wc -c <"$dir/speech.raw")
awk -v bytes="$bytes" -v rate="$rate" 'BEGIN { printf "%.3f\n", bytes / 2 / rate }'
