#!/bin/sh
# Starts Zorvane from a build directory, on a virtual display when there is
# no display to show it on. Until the desktop application is built, it runs
# the worker round trip instead, which needs no display.
set -eu
build_dir=${1:-build}
app="$build_dir/app/zorvane"
if [ ! -x "$app" ]; then
    roundtrip="$build_dir/app/zorvane-worker-roundtrip"
    if [ -x "$roundtrip" ]; then
        echo "run-app: $app has not been built; running the worker round trip"
        exec "$roundtrip"
    fi
    echo "run-app: $app has not been built" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run-app: no display; starting Zorvane on a virtual X display"
    exec "$(dirname "$0")/../tests/support/with-xvfb.sh" "$app"
fi
exec "$app"
