#!/usr/bin/env python3
"""The floor of the worker round trip: a bare JSON-lines echo over pipes.

Reads one JSON value per line from stdin and writes it back as one compact
line of raw UTF-8 on stdout, flushed at once. Nothing else: no envelope
checks, no dispatch, no state.
"""

import json
import os
import sys


def main():
    encode = json.JSONEncoder(ensure_ascii=False, separators=(",", ":")).encode
    output = sys.stdout.fileno()
    read_line = sys.stdin.buffer.readline
    while True:
        line = read_line()
        if not line:
            return 0
        os.write(output, encode(json.loads(line)).encode("utf-8") + b"\n")


if __name__ == "__main__":
    sys.exit(main())
