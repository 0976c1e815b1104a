#!/usr/bin/env python3
"""Compares the tests CTest has in a build with the build's reviewed listing
under tests/expected/registered/: each test by name, with the command it
runs and its properties (labels, deadline, how a skip is told, environment,
working directory, fixtures). The tests a change adds, drops, relabels or
points elsewhere are then a diff that a person reviews.

The listing is normalised so that it is the same on every machine: the
build directory is @BUILD@, the source directory @SOURCE@, Python @PYTHON@,
and a program found in a bin directory (the compiler, the emulator, CMake's
own tools) goes by its name alone.

Each --select is one of CTest's arguments that choose the tests the build
runs (the package build's, debian/rules says which): the listing then holds
those alone, as the build runs them.

Usage: check_registered.py --ctest=CTEST --build-dir=DIRECTORY --source=DIRECTORY --python=PYTHON
                           --expected=FILE [--select=ARGUMENT]...
An empty --expected, in a build configured by hand, skips: it names no
reviewed listing (GUESSING_GAME_REGISTERED_TESTS). So does a listing of a
release that has none, a machine of a release this project does not build
for; a release that has listings must have every one its builds name.
"""

import argparse
import json
import pathlib
import re
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import compare_expected  # noqa: E402

SKIPPED_STATUS = 77
# An absolute path inside a word, as in -DCOMMAND=/usr/bin/a;/b or --game=/c.
ABSOLUTE_PATH = re.compile(r"(?<![\w.@-])/[^\s;=:,]*")
# Where CMake's GoogleTest module found each case in its source, which
# newer versions of CMake record: it moves with every line written above.
LEFT_OUT = {"DEF_SOURCE_LINE"}


def normaliser(build, source, python):
    def path(found):
        word = found.group(0)
        if word == python:
            return "@PYTHON@"
        for directory, placeholder in ((build, "@BUILD@"), (source, "@SOURCE@")):
            if word == directory or word.startswith(directory + "/"):
                return placeholder + word[len(directory):]
        parts = pathlib.PurePosixPath(word).parts
        if len(parts) > 2 and parts[-2] == "bin":
            return parts[-1]
        return word

    return lambda text: ABSOLUTE_PATH.sub(path, text)


def value_text(value):
    if isinstance(value, list):
        # Some versions of CMake give the skip's expression of a GoogleTest case twice.
        return ";".join(map(str, dict.fromkeys(value)))
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def listing(tests, normalise):
    """The tests by name, each a line of its command and one of each property."""
    lines = []
    for test in sorted(tests, key=lambda test: test["name"]):
        lines.append(test["name"] + "\n")
        lines.append("  " + normalise(" ".join(test.get("command") or [])) + "\n")
        for entry in sorted(test.get("properties", []), key=lambda entry: entry["name"]):
            if entry["name"] in LEFT_OUT:
                continue
            lines.append(f"  {entry['name']} {normalise(value_text(entry['value']))}\n")
    return "".join(lines)


def shown_tests(ctest, build_dir, select=()):
    """CTest's listing of the tests in BUILD_DIR that SELECT (its arguments) chooses, as JSON."""
    shown = subprocess.run([ctest, "--test-dir", build_dir, "--show-only=json-v1", *select], check=True,
                           capture_output=True, text=True).stdout
    return json.loads(shown)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("ctest", "build-dir", "source", "python", "expected"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--select", action="append", default=[])
    options = parser.parse_args()
    if not options.expected:
        print("this build names no reviewed listing of its tests: configure it by a preset, or give "
              "GUESSING_GAME_REGISTERED_TESTS the name of one under tests/expected/registered/")
        return SKIPPED_STATUS
    release = pathlib.Path(options.expected).parent
    if not release.is_dir() and not compare_expected.updating():
        print(f"{release} does not exist: this machine's release has no reviewed listings of the tests "
              f"(tools/update_expected.py writes them)")
        return SKIPPED_STATUS
    tests = shown_tests(options.ctest, options.build_dir, options.select)["tests"]
    if not tests:
        print(f"CTest lists no test in {options.build_dir}")
        return 1
    made = listing(tests, normaliser(options.build_dir.rstrip("/"), options.source.rstrip("/"), options.python))
    return compare_expected.compare_text(options.expected, made, f"the tests registered in {options.build_dir}")


if __name__ == "__main__":
    sys.exit(main())
