#!/bin/sh
# Keeps every core of this machine busy, one CPU hog per online core
# (Debian's stress-ng), so that the test suite can be run on a loaded
# machine:
#
#   scripts/load-machine.sh start    # the hogs run until stopped
#   make test
#   scripts/load-machine.sh stop
#
# `status` tells whether the hogs run. The hogs' process id is kept in
# .load-machine.pid at the top of the checkout, so `stop` ends exactly the
# process `start` began (with its workers), nothing else.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
pid_file="$root/.load-machine.pid"

running_pid() {
    [ -f "$pid_file" ] || return 1
    pid=$(cat "$pid_file")
    case "$pid" in '' | *[!0-9]*) return 1 ;; esac
    # A pid taken over by another program since is not ours.
    [ "$(cat "/proc/$pid/comm" 2>/dev/null || true)" = stress-ng ] || return 1
    echo "$pid"
}

case "${1:-}" in
start)
    if pid=$(running_pid); then
        echo "load-machine: already running (pid $pid)"
        exit 0
    fi
    if ! command -v stress-ng >/dev/null 2>&1; then
        echo "load-machine: stress-ng is not installed (`make deps` installs it)" >&2
        exit 1
    fi
    # Its own session: a Control+C meant for the run under load does not
    # end the load.
    setsid stress-ng --cpu 0 --timeout 0 --quiet </dev/null >/dev/null 2>&1 &
    echo $! >"$pid_file"
    echo "load-machine: $(nproc) CPU hogs started (pid $!)"
    ;;
stop)
    if ! pid=$(running_pid); then
        rm -f "$pid_file"
        echo "load-machine: not running"
        exit 0
    fi
    # `start` made it the leader of a process group of its own, which
    # holds its workers too.
    kill -TERM "-$pid"
    tries=0
    while [ -d "/proc/$pid" ] && [ "$tries" -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    if [ -d "/proc/$pid" ]; then
        echo "load-machine: stress-ng (pid $pid) did not end; killing it" >&2
        kill -KILL "-$pid" 2>/dev/null || true
    fi
    rm -f "$pid_file"
    echo "load-machine: stopped; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    ;;
status)
    if pid=$(running_pid); then
        echo "load-machine: running (pid $pid); load average $(cut -d' ' -f1-3 /proc/loadavg)"
    else
        echo "load-machine: not running; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    fi
    ;;
*)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
