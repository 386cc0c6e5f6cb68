#!/bin/sh
# Runs a command on a private Xvfb display of its own, so that tests that
# grab keys or map windows never see each other (or the user's desktop).
# Usage: with-xvfb.sh command [args...]
#
# However it ends (the command's end, Control+C, a TERM or HUP to this
# script) the command and the display are ended and the script's directory
# (the display's pipe and log) removed: an EXIT trap alone would not run
# when the shell dies of a signal. The command is told to end with TERM.
set -eu

fifo_dir=$(mktemp -d)
xvfb_pid=""
command_pid=""

clean_up() {
    if [ -n "$command_pid" ]; then
        kill -TERM "$command_pid" 2>/dev/null || true
        wait "$command_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$fifo_dir"
}
trap clean_up EXIT
# Leaving through `exit` runs the EXIT trap once, with the status a shell
# killed by that signal would have.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset +extension XTEST \
    3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!

read -r display_number <"$fifo_dir/display" || {
    echo "with-xvfb: Xvfb did not start" >&2
    cat "$fifo_dir/xvfb.log" >&2
    exit 1
}
DISPLAY=":$display_number"
export DISPLAY
unset WAYLAND_DISPLAY

# In the background, so that a signal reaches the traps at once rather
# than after the command has ended; the command keeps this script's input.
# A shell starts a background command with INT and QUIT ignored; the
# command gets them back at their defaults, so that a Control+C reaches it
# as it reaches this script.
exec 3<&0
env --default-signal=INT,QUIT "$@" <&3 3<&- &
command_pid=$!
exec 3<&-
status=0
wait "$command_pid" || status=$?
command_pid=""
exit "$status"
