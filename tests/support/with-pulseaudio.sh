#!/bin/sh
# Runs a command with a private PulseAudio sound server of its own, so that
# tests that record never meet each other (or the user's sound server).
#
# The server lives in a fresh directory under $TMPDIR (or /tmp) and has a
# null sink and one microphone: a pipe source reading a FIFO, signed 16-bit
# little-endian mono samples at 16 kHz, silent while nobody writes to it.
# ALSA's default device is pointed at the server through ALSA's pulse
# plugin, so PortAudio reaches it as any ALSA program would. The server and
# its directory are gone when the command ends; the command's exit status
# is this script's.
#
# The command gets, besides its own environment:
#   PULSE_SERVER             the server's socket
#   PULSE_CLIENTCONFIG       a client configuration that never starts a server
#   ALSA_CONFIG_PATH         the system's alsa.conf, then the test's own
#   ZORVANE_TEST_MIC_FIFO    the microphone's FIFO (tests/support/speak-into-mic.sh)
#   ZORVANE_TEST_MIC_RATE    its sample rate
#   ZORVANE_TEST_PULSE_PID   the server's process id (a test may end it)
#
# It runs as root too (CI does): -n with --system=no and no realtime or
# high priority is what a root server needs besides its own directories.
# Usage: with-pulseaudio.sh command [args...]
set -eu

for program in pulseaudio pactl; do
    command -v "$program" >/dev/null 2>&1 || {
        echo "with-pulseaudio: $program is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/zorvane-pulse-XXXXXX")
pulse_pid=""
cleanup() {
    if [ -n "$pulse_pid" ]; then
        kill "$pulse_pid" 2>/dev/null || true
        wait "$pulse_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -m 700 "$dir/runtime" "$dir/home" "$dir/state"
rate=16000
cat >"$dir/server.pa" <<PA
.fail
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=zorvane_test_output
load-module module-pipe-source source_name=zorvane_test_mic file=$dir/mic.fifo format=s16le rate=$rate channels=1
set-default-sink zorvane_test_output
set-default-source zorvane_test_mic
PA
cat >"$dir/asound.conf" <<ALSA
pcm.!default { type pulse }
ctl.!default { type pulse }
ALSA
printf 'autospawn = no\n' >"$dir/client.conf"

# The server gets a world of its own: no display, no session bus to start,
# no home or runtime directory of the user's.
env -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
    PULSE_RUNTIME_PATH="$dir/runtime/pulse" PULSE_STATE_PATH="$dir/state" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --system=no --exit-idle-time=-1 \
        --use-pid-file=no --realtime=no --high-priority=no --disable-shm=yes \
        --log-target="file:$dir/server.log" </dev/null >/dev/null 2>&1 &
pulse_pid=$!

export PULSE_SERVER="unix:$dir/native"
export PULSE_CLIENTCONFIG="$dir/client.conf"
ready=no
# At least a minute: the limit only bounds a fault.
for _ in $(seq 1200); do
    if ! kill -0 "$pulse_pid" 2>/dev/null; then
        break
    fi
    if [ -p "$dir/mic.fifo" ] && pactl info >/dev/null 2>&1; then
        ready=yes
        break
    fi
    sleep 0.05
done
if [ "$ready" != yes ]; then
    echo "with-pulseaudio: the sound server did not start" >&2
    cat "$dir/server.log" >&2 2>/dev/null || true
    exit 1
fi

export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$dir/asound.conf"
export ZORVANE_TEST_MIC_FIFO="$dir/mic.fifo"
export ZORVANE_TEST_MIC_RATE="$rate"
export ZORVANE_TEST_PULSE_PID="$pulse_pid"

status=0
"$@" || status=$?
exit "$status"
