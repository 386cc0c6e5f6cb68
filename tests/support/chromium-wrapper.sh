#!/bin/sh
# Debian's Chromium standing in for the controlled browser of the tests and
# benchmarks, named by ZORVANE_BROWSER_PATH.
#
# - A launch appends "launch" and then its arguments, one per line, to the
#   file named by ZORVANE_TEST_BROWSER_LOG (when set), before anything is
#   added, so tests compare the exact command line the program built.
# - `--version` prints ZORVANE_TEST_BROWSER_VERSION instead when that is
#   set, so a test can make the browser look older.
# - Running as root needs --no-sandbox; without a display Chromium can only
#   run headless. Those flags go first, the program's own stay as they are.
# - The browser's own temporary files (the directory of its single-instance
#   socket, which stays behind when the browser is killed) go beside its
#   profile, into the test's scratch directory.
set -eu

if [ "${1:-}" = --version ]; then
    if [ -n "${ZORVANE_TEST_BROWSER_VERSION:-}" ]; then
        echo "$ZORVANE_TEST_BROWSER_VERSION"
        exit 0
    fi
    exec /usr/bin/chromium --version
fi

if [ -n "${ZORVANE_TEST_BROWSER_LOG:-}" ]; then
    {
        echo launch
        for argument in "$@"; do
            printf '%s\n' "$argument"
        done
    } >>"$ZORVANE_TEST_BROWSER_LOG"
fi

for argument in "$@"; do
    case "$argument" in
    --user-data-dir=*)
        TMPDIR=$(dirname "${argument#--user-data-dir=}")
        export TMPDIR
        mkdir -p "$TMPDIR"
        ;;
    esac
done

extra=""
if [ "$(id -u)" = 0 ]; then
    extra="--no-sandbox"
fi
if [ -z "${DISPLAY:-}" ]; then
    extra="$extra --headless=new"
fi
# shellcheck disable=SC2086
exec /usr/bin/chromium $extra "$@"
