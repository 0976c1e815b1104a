#!/usr/bin/env python3
"""Runs one of the sandbox's unit tests under valgrind, which refuses the
call that loads the filter: on a real kernel the test must fail, and say
so, rather than skip as it does under an emulator. Unit tests wrongly told
that they run emulated would skip, and pass a refused filter unseen.

Usage: check_refused_filter.py UNIT_TESTS TEST
"""

import shutil
import subprocess
import sys


def main():
    unit_tests, test = sys.argv[1:]
    valgrind = shutil.which("valgrind")
    if not valgrind:
        print("valgrind is not installed: the refused filter is not tried")
        return 77
    result = subprocess.run([valgrind, "--tool=none", "-q", unit_tests, f"--gtest_filter={test}"],
                            capture_output=True, text=True, timeout=120, check=False)
    print(result.stdout, result.stderr, sep="")
    if "[  SKIPPED ]" in result.stdout:
        print(f"{test} skipped where the filter was refused: the unit tests think they run under an emulator")
        return 1
    if result.returncode == 0 or f"[  FAILED  ] {test}" not in result.stdout:
        print(f"{test} did not fail where the filter was refused (status {result.returncode})")
        return 1
    print(f"{test} fails where the filter is refused, as it must")
    return 0


if __name__ == "__main__":
    sys.exit(main())
