#!/usr/bin/env python3
"""Prints the end of the output of each test that failed in a CTest run, from the
run's own log, so that the reason stands at the end of a long run's output.

    scripts/failed_tests.py BUILD_DIR [LINES]
"""
import os
import re
import sys


def main():
    build = sys.argv[1]
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    tmp = os.path.join(build, "Testing", "Temporary")
    failed_file = os.path.join(tmp, "LastTestsFailed.log")
    if not os.path.exists(failed_file):
        return
    failed = []
    for line in open(failed_file, encoding="utf-8", errors="replace"):
        m = re.match(r"\d+:(.*)", line.strip())
        if m:
            failed.append(m.group(1).split("  #")[0].strip())
    log = open(os.path.join(tmp, "LastTest.log"), encoding="utf-8", errors="replace").read()
    for name in failed:
        # Each test's block: "N/M Test: name" ... "Output:" ... "<end of output>".
        m = re.search(r"^\d+/\d+ Test: " + re.escape(name) + r"\n.*?^Output:\n-+\n(.*?)^<end of output>",
                      log, re.S | re.M)
        print(f"==== {name}: the end of its output")
        if not m:
            print("(not found in the run's log)")
            continue
        out = m.group(1).splitlines()
        for l in out[-lines:]:
            print(l[:400])


if __name__ == "__main__":
    main()
