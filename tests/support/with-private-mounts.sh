#!/bin/sh
# Runs a command in a mount namespace of its own whose mounts propagate
# nowhere, so that a test may mount over its scratch directories (a
# read-only bind mount, say) without the rest of the machine seeing it; the
# mounts go when the command ends. Needs the right to create a mount
# namespace (root here); without it the command is not run and the wrapper
# fails.
set -eu
if [ "$#" -eq 0 ]; then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi
exec unshare --mount --propagation private "$@"
