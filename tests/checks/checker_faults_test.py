#!/usr/bin/env python3
"""Planted faults for the checkers that hold the build to its own lists: each
must pass what is as it should be and refuse each fault planted in a copy
of what it reads, or in a stand-in for the program it asks.

Usage: checker_faults_test.py --ctest=CTEST --build-dir=DIRECTORY
"""

import argparse
import copy
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

TESTS = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TESTS / "support"))
import check_registered  # noqa: E402
import compare_expected  # noqa: E402
parser = argparse.ArgumentParser()
parser.add_argument("--ctest", required=True)
parser.add_argument("--build-dir", required=True)
OPTIONS = parser.parse_args()


def run(*command):
    return subprocess.run([sys.executable, *map(str, command)], capture_output=True, text=True, check=False)


class ProgramSuitesListing(unittest.TestCase):
    def test_refuses_a_suite_that_no_one_registers(self):
        planted = f"""import sys, unittest
sys.path.insert(0, {str(TESTS / "program")!r})
import program_test
class Unlisted(unittest.TestCase):
    def test_anything(self):
        pass
program_test.Unlisted = Unlisted
program_test.list_suites()"""
        result = run("-c", planted)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn("Unlisted", result.stderr)


class Symbols(unittest.TestCase):
    # Each listing of a stand-in for nm: the check's status and what it says.
    CASES = {
        "kept_and_dropped_as_they_must_be": ("T keptSymbol", 0, r"1 kept and 1 dropped symbols checked: 0 faults"),
        "dropped_symbol_still_there": ("T keptSymbol\nT droppedSymbol", 1, r"still holds droppedSymbol"),
        "kept_symbol_missing": ("T otherSymbol", 1, r"lacks keptSymbol"),
    }

    def test_cases(self):
        for name, (listing, status, says) in self.CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                nm = pathlib.Path(directory) / "nm"
                nm.write_text(f"#!/bin/sh\nprintf '%s\\n' '{listing}'\n")
                nm.chmod(0o755)
                result = run(TESTS / "artifacts" / "check_symbols.py", f"--nm={nm}", "--kept=keptSymbol",
                             "--dropped=droppedSymbol", nm)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertRegex(result.stdout, says)


def without(first):
    """Drops the first test that `first` picks, or plants nothing where the
    build has no such test (the unit tests and suites of a build whose
    machine cannot run them)."""
    def plant(tests):
        dropped = next((test for test in tests if first(test)), None)
        return None if dropped is None else ([test for test in tests if test is not dropped], dropped["name"])

    return plant


def named(name):
    return lambda test: test["name"] == name


def unit_test(test):
    return any(word.startswith("--gtest_filter=") for word in test["command"])


def suite(test):
    return test["name"].startswith("program.")


def an_extra_test(tests):
    return tests + [dict(tests[-1], name="program.Unlisted")], "program.Unlisted"


def at_the_unconfined_game(tests):
    """The architecture check pointed at the unconfined game instead of the game."""
    (test,) = [test for test in tests if test["name"] == "architecture"]
    game = str(pathlib.Path(OPTIONS.build_dir) / "guessing-game")
    test["command"] = [str(pathlib.Path(OPTIONS.build_dir) / "tests" / "guessing-game-unconfined") if word == game
                       else word for word in test["command"]]
    return tests, "architecture"


def without_property(name, dropped):
    """Drops the property DROPPED of the test NAME."""
    def plant(tests):
        (test,) = [test for test in tests if test["name"] == name]
        test["properties"] = [entry for entry in test["properties"] if entry["name"] != dropped]
        return tests, name

    return plant


def a_suite_unconfined(tests):
    """A program suite run without --confined, or nothing where the build is not confined."""
    confined = next((test for test in tests if suite(test) and "--confined" in test["command"]), None)
    if confined is None:
        return None
    confined["command"] = [word for word in confined["command"] if word != "--confined"]
    return tests, confined["name"]


# The build's tests as CTest lists them, for each fault to be planted in a copy of.
LISTING = check_registered.shown_tests(OPTIONS.ctest, OPTIONS.build_dir)


def planted_check(plant, reviewed, update=False):
    """check_registered.py's result, held to the listing REVIEWED, on the
    tests as PLANT leaves them, and the name of the test planted, or None
    where PLANT has nothing to plant. Only where told to update does the
    check write REVIEWED."""
    listing = copy.deepcopy(LISTING)
    (checker,) = [test["command"] for test in listing["tests"] if test["name"] == "tests.registered"]
    planted = plant(listing["tests"])
    if planted is None:
        return None, None
    listing["tests"], name = planted
    with tempfile.TemporaryDirectory() as directory:
        listed = pathlib.Path(directory) / "listing.json"
        listed.write_text(json.dumps(listing))
        ctest = pathlib.Path(directory) / "ctest"
        ctest.write_text(f"#!/bin/sh\ncat '{listed}'\n")
        ctest.chmod(0o755)
        environment = {name: value for name, value in os.environ.items() if name != compare_expected.UPDATE}
        if update:
            environment[compare_expected.UPDATE] = "1"
        command = [f"--ctest={ctest}" if word.startswith("--ctest=") else
                   f"--expected={reviewed}" if word.startswith("--expected=") else word for word in checker]
        return subprocess.run(command, capture_output=True, text=True, env=environment, check=False), name


class Registered(unittest.TestCase):
    """check_registered.py, as the build registers it, on a stand-in for
    CTest that lists the build's tests as a fault leaves them: its diff
    with the reviewed listing must show each fault, a line of the test's
    name, command or property, dropped (-) or added (+)."""

    FAULTS = {
        "a_check_missing": (without(named("architecture")), r"(?m)^-{}$"),
        "a_unit_test_missing": (without(unit_test), r"(?m)^-{}$"),
        "a_suite_missing": (without(suite), r"(?m)^-{}$"),
        "an_extra_test": (an_extra_test, r"(?m)^\+{}$"),
        "a_check_at_the_wrong_game": (at_the_unconfined_game, r"(?m)^\+  .*@BUILD@/tests/guessing-game-unconfined$"),
        "a_check_of_the_repository_unlabelled": (without_property("docs.generated", "LABELS"),
                                                 r"(?m)^-  LABELS repository$"),
        "a_check_without_its_deadline": (without_property("architecture", "TIMEOUT"), r"(?m)^-  TIMEOUT \d+$"),
        "a_suite_unconfined": (a_suite_unconfined, r"(?m)^-  .*--confined"),
    }

    @classmethod
    def setUpClass(cls):
        """A reviewed listing of its own, the build's as it is, for the
        faults to differ from: tests.registered itself holds the build to
        the repository's."""
        cls.reviewed = pathlib.Path(cls.enterClassContext(tempfile.TemporaryDirectory())) / "reviewed.txt"
        result, _ = planted_check(lambda tests: (tests, None), cls.reviewed, update=True)
        if result.returncode != 0 or not cls.reviewed.is_file():
            raise AssertionError(f"the listing as it is was not written: {result.stdout}{result.stderr}")

    def check(self, plant):
        return planted_check(plant, self.reviewed)

    def test_faults(self):
        for fault, (plant, says) in self.FAULTS.items():
            with self.subTest(fault):
                result, name = self.check(plant)
                if result is None:
                    continue
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertRegex(result.stdout, says.format(re.escape(name)))

    def test_a_listing_missing_in_a_release_that_has_listings(self):
        self.reviewed = self.reviewed.with_name("another-preset.txt")
        result, _ = self.check(lambda tests: (tests, None))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(f"{self.reviewed} is missing", result.stdout)

    def test_a_release_without_listings_skips(self):
        self.reviewed = self.reviewed.parent / "another-release" / "default.txt"
        result, _ = self.check(lambda tests: (tests, None))
        self.assertEqual(result.returncode, 77, result.stdout + result.stderr)
        self.assertIn("has no reviewed listings", result.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
