#!/usr/bin/env python3
"""Checks the hardening that the link leaves visible in the executable:
position independence, full RELRO, a stack that is not executable, and,
for a static build, no dynamic loader at all.

Usage: check_hardening.py GAME static|dynamic
"""

import re
import subprocess
import sys


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], capture_output=True, text=True, check=True).stdout


def main():
    game, linking = sys.argv[1], sys.argv[2]
    header, segments, dynamic = readelf("-h", game), readelf("-l", game), readelf("-d", game)
    problems = []
    if not re.search(r"Type:\s+DYN", header) or not re.search(r"FLAGS_1\).*\bPIE\b", dynamic):
        problems.append("not a position-independent executable")
    if "GNU_RELRO" not in segments:
        problems.append("no RELRO segment")
    if not re.search(r"\(FLAGS\).*\bBIND_NOW\b", dynamic):
        problems.append("symbols are not bound at start (no BIND_NOW), so RELRO is only partial")
    stack = re.search(r"GNU_STACK.*\s(R?W?E?)\s+0x", segments)
    if not stack or "E" in stack.group(1):
        problems.append("the stack is executable")
    loader = "INTERP" in segments
    if linking == "static" and loader:
        problems.append("a static build still needs the dynamic loader")
    if linking == "dynamic" and not loader:
        problems.append("a dynamic build has no dynamic loader")
    for problem in problems:
        print(f"{game}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
