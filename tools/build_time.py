#!/usr/bin/env python3
"""What a build spent, read from its .ninja_log.

Sums the duration (end minus start) of every step ninja recorded, the last
run of each output only and each step once however many files it wrote,
and splits the sum by what the step built: test
code, benchmark code, precompiled headers, links, and the rest (libraries
and the application). With --top N it also lists the N dearest steps.

Usage: tools/build_time.py [--top N] BUILD_DIR
"""

import argparse
import os
import sys


def read_log(path):
    """Returns {first output of a step: seconds} for the last run of each step."""
    runs = {}
    with open(path, encoding="utf-8", errors="replace") as log:
        header = log.readline()
        if not header.startswith("# ninja log v"):
            sys.exit(f"build_time.py: {path} is not a ninja log")
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, output, command_hash = int(fields[0]), int(fields[1]), fields[3], fields[4]
            # A later line for the same output is a later run of its step.
            runs[output] = (start, end, command_hash)
    # A step that writes several files (a link and the test list it
    # generates) has one line per file, all with the same times and hash.
    steps = {}
    seen = set()
    for output, (start, end, command_hash) in runs.items():
        if (start, end, command_hash) in seen:
            continue
        seen.add((start, end, command_hash))
        steps[output] = (end - start) / 1000.0
    return steps


def kind_of(output):
    if output.endswith((".gch", ".pch")) or "cmake_pch" in output:
        return "precompiled headers"
    if not output.endswith(".o"):
        return "links and the rest"
    if output.startswith("tests/"):
        return "test objects"
    if output.startswith("bench/"):
        return "benchmark objects"
    return "library and application objects"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--top", type=int, default=0)
    parser.add_argument("build_dir")
    args = parser.parse_args()
    steps = read_log(os.path.join(args.build_dir, ".ninja_log"))
    by_kind = {}
    for output, seconds in steps.items():
        count, total = by_kind.get(kind_of(output), (0, 0.0))
        by_kind[kind_of(output)] = (count + 1, total + seconds)
    print(f"{'all steps':<34} {len(steps):>5} {sum(steps.values()):>10.1f} s")
    for kind, (count, total) in sorted(by_kind.items(), key=lambda item: -item[1][1]):
        print(f"{kind:<34} {count:>5} {total:>10.1f} s")
    if args.top:
        print()
        for output, seconds in sorted(steps.items(), key=lambda item: -item[1])[: args.top]:
            print(f"{seconds:>8.1f} s  {output}")


if __name__ == "__main__":
    main()
