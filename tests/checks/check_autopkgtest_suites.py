#!/usr/bin/env python3
"""Holds the program suites that debian/tests/control runs on the installed
game to those of program_test.py --list that suit it: the console test runs
every suite that needs nothing of the build, the confinement test, with
--confined-if-seen, every one that needs the sandbox on the machine's own
kernel. The installed game is dynamic and unsanitized and runs natively;
the one suite that needs an unsanitized game (UnderValgrind) needs
valgrind, which the package's tests do not depend on, so it is left to the
build.

Usage: check_autopkgtest_suites.py --control=FILE --program-test=FILE --installed=PATH
"""

import argparse
import pathlib
import shlex
import subprocess
import sys

from check_autopkgtest import paragraphs

# What the installed game is, in the words of the suites' needs.
INSTALLED = {"native", "confined"}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("control", "program-test", "installed"):
        parser.add_argument(f"--{option}", required=True)
    options = parser.parse_args()
    listing = subprocess.run([sys.executable, options.program_test, "--list"], check=True, capture_output=True,
                             text=True).stdout
    expected = {"console": set(), "confinement": set()}
    for line in listing.splitlines():
        name, test_case, _, *needs = line.split()
        if name == test_case and set(needs) <= INSTALLED:
            expected["confinement" if "confined" in needs else "console"].add(test_case)
    tests = {feature.removeprefix("test-name="): shlex.split(fields["Test-Command"])
             for fields in paragraphs(pathlib.Path(options.control).read_text())
             for feature in fields.get("Features", "").split() if feature.startswith("test-name=")}
    faults = []
    for test, suites in expected.items():
        command = tests.get(test, [])
        if options.installed not in command:
            faults.append(f"{test}: no test of that name plays {options.installed}")
            continue
        listed = command[command.index(options.installed) + 1:]
        if sorted(listed) != sorted(suites):
            faults.append(f"{test}: runs {sorted(listed)}, not {sorted(suites)}: lacks {sorted(suites - set(listed))},"
                          f" has besides {sorted(set(listed) - suites)}")
        if ("--confined-if-seen" in command) != (test == "confinement"):
            faults.append(f"{test}: {'has' if '--confined-if-seen' in command else 'lacks'} --confined-if-seen")
    for fault in faults:
        print(fault)
    print(f"{len(expected)} tests of the installed game checked against program_test.py --list: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
