#!/usr/bin/env python3
"""Checks every test CTest has in a build for what the registration's
helpers give each one: a deadline of its own, and a skip told from a pass
and from a failure, by status 77 or by GoogleTest's own word.

Usage: check_test_properties.py --ctest=CTEST --build-dir=DIRECTORY
"""

import argparse
import json
import subprocess
import sys


def faults_of(test):
    properties = {entry["name"]: entry["value"] for entry in test.get("properties", [])}
    faults = []
    if not properties.get("TIMEOUT", 0) > 0:
        faults.append("has no deadline of its own")
    if properties.get("SKIP_RETURN_CODE") != 77 and not properties.get("SKIP_REGULAR_EXPRESSION"):
        faults.append("does not tell a skip from a pass or a failure")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--build-dir", required=True)
    options = parser.parse_args()
    listing = subprocess.run([options.ctest, "--test-dir", options.build_dir, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    faults = [f"{test['name']} {fault}" for test in tests for fault in faults_of(test)]
    for fault in faults:
        print(fault)
    print(f"{len(tests)} tests checked: {len(faults)} faults")
    return 1 if faults or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
