#!/usr/bin/env python3
"""Runs a test of debian/tests/control, as autopkgtest would on the
installed game, on a built game instead, and checks its exit status and
what it says on standard error: that a test skips (77) where it must, with
its reason, and passes where it must.

Usage: check_autopkgtest.py --control=FILE --installed=PATH --test=NAME --game=FILE --status=N [--says=REGEX]

NAME is the test's `test-name` feature; PATH, the installed game's path in
its command, is replaced with FILE. The command runs from the top of the
source tree, as autopkgtest runs it.
"""

import argparse
import pathlib
import re
import shlex
import subprocess
import sys


def paragraphs(control):
    """The fields of each paragraph of a deb822 file, continuation lines
    joined to their field."""
    found = []
    fields = {}
    name = None
    for line in control.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                found.append(fields)
            fields, name = {}, None
        elif line[0].isspace() and name:
            fields[name] += " " + line.strip()
        else:
            name, value = line.split(":", 1)
            fields[name] = value.strip()
    return found


def main():
    parser = argparse.ArgumentParser()
    for option in ("control", "installed", "test", "game"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--status", type=int, required=True)
    parser.add_argument("--says", default="")
    options = parser.parse_args()

    control = pathlib.Path(options.control)
    tests = [fields for fields in paragraphs(control.read_text())
             if f"test-name={options.test}" in fields.get("Features", "").split()]
    if len(tests) != 1:
        print(f"{control}: {len(tests)} tests named {options.test}")
        return 1
    command = [options.game if word == options.installed else word
               for word in shlex.split(tests[0]["Test-Command"])]
    if options.game not in command:
        print(f"{options.test} does not run {options.installed}: {tests[0]['Test-Command']}")
        return 1
    print(" ".join(command), flush=True)
    done = subprocess.run(command, cwd=control.parent.parent.parent, capture_output=True, text=True, check=False)
    problems = []
    if done.returncode != options.status:
        problems.append(f"status {done.returncode}, not {options.status}")
    if not re.search(options.says, done.stderr):
        problems.append(f"it did not say '{options.says}'")
    # Its words only where it fails: a skip that is expected here would read,
    # in a build's log, like one that is not.
    if problems:
        print(done.stdout + done.stderr, end="")
    for problem in problems:
        print(f"{options.test}: {problem}")
    if not problems:
        print(f"{options.test}: status {done.returncode}, saying \"{options.says}\", as it must")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
