#!/usr/bin/env python3
"""A worker that answers its first request and then floods stale replies.

After the first reply it writes well-formed responses carrying that
request's id again, as fast as the pipe takes them, for FLOOD_SECONDS
(default 20) or FLOOD_LINES lines, whichever ends first; then it answers
further requests like a plain worker (health only). Bounded in count and
time, so a run always ends. Arguments of the worker's command line are
accepted and ignored.
"""

import json
import os
import sys
import time


def reply(request_id, result):
    return (json.dumps({"version": 1, "id": request_id, "result": result}, separators=(",", ":")) + "\n").encode()


HEALTH = {"worker_ready": True, "engine": "mock", "engine_available": True, "model_loaded": False, "protocol_version": 1}


def main():
    seconds = float(os.environ.get("FLOOD_SECONDS", "20"))
    limit = int(os.environ.get("FLOOD_LINES", "100000000"))
    out = sys.stdout.buffer
    first = json.loads(sys.stdin.buffer.readline())
    out.write(reply(first["id"], HEALTH))
    out.flush()
    stale = reply(first["id"], HEALTH) * 256
    written = 0
    ends = time.monotonic() + seconds
    while written < limit and time.monotonic() < ends:
        out.write(stale)
        written += 256
    out.flush()
    sys.stderr.write(f"stale-line flood: {written} lines written\n")
    for line in sys.stdin.buffer:
        request = json.loads(line)
        out.write(reply(request["id"], HEALTH))
        out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
