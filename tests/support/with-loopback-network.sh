#!/bin/sh
# Runs a command in a private network namespace whose only interface is
# loopback, brought up, so that a program under test can reach servers the
# test runs on 127.0.0.1 and nothing beyond this machine, whatever its
# configuration says. Needs the right to create a network namespace (root
# here); without it the command is not run and the wrapper fails.
set -eu
if [ "$#" -eq 0 ]; then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi
exec unshare --net sh -c 'ip link set lo up && exec "$@"' with-loopback-network "$@"
