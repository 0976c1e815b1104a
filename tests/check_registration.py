#!/usr/bin/env python3
"""Checks the tests CTest has registered against what this configuration
must run, as told on the command line: the essential tests, the game each
program suite plays, that a skip is not a pass, and each unit test's own
deadline. A test left out or pointed at the wrong file passes silently
otherwise."""

import argparse
import json
import subprocess
import sys

ALWAYS = ["manual.lint", "manual.header", "install", "desktop.entry", "desktop.metainfo", "architecture",
          "architecture.table", "architecture.table_faults"] + [
    f"program.{suite}"
    for suite in [
        "PipeDialogue",
        "TerminalDialogue",
        "NonBlockingPipeDialogue",
        "NonBlockingTerminalDialogue",
        "UnreadableInput",
        "UnwritableOutput",
        "SlowOutput",
        "ScriptedInput",
        "JobControl",
        "DocumentedGames",
    ]
]
# The suites that must play the dynamic game; every other one plays the game.
DYNAMIC_SUITES = {"program.LoaderDebugging", "program.AllocatorTuning.dynamic"}
UNIT_TESTS = "/guessing_game_tests"


def expected_tests(options):
    names = list(ALWAYS)
    native = not options.emulated
    if options.confined and native:
        names += ["program.Sandbox", "program.AllocatorTuning", "program.LoaderDebugging",
                  "autopkgtest.confinement.confined", "autopkgtest.confinement.unconfined"]
        if options.static:
            names.append("program.AllocatorTuning.dynamic")
    if options.confined and options.emulated:
        names.append("program.EmulatedSandbox")
    if options.valgrind and native and not options.sanitized:
        names.append("program.UnderValgrind")
    if options.hardening_check:
        names.append("hardening")
    if not options.sanitized:
        names.append("runtime")
        if options.static:
            names.append("runtime.dynamic")
    if options.static and options.confined:
        names.append("static.unused_code_dropped")
    # The architecture test must be seen to find each faulty game.
    for decided, fault in [(options.confined, "unconfined"), (options.static, "dynamic")]:
        if decided:
            names.append(f"architecture.finds_{fault}")
            if options.table_defaults:
                names.append(f"architecture.finds_{fault}_by_table")
    if options.static and options.packed_relocations:
        names.append("relocations")
    if options.desktop_launch:
        names.append("desktop.launch")
    # Where the build machine cannot run the game, the kernel test alone plays it and runs the unit tests.
    if not options.runs_here:
        names = [name for name in names if not name.startswith("program.")] + ["kernel"]
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--game", required=True)
    parser.add_argument("--dynamic-game", required=True)
    parser.add_argument("--page", required=True, help="the built manual page")
    for flag in ["confined", "static", "emulated", "valgrind", "sanitized", "hardening-check", "packed-relocations",
                 "table-defaults", "desktop-launch", "runs-here"]:
        parser.add_argument(f"--{flag}", action="store_true")
    options = parser.parse_args()

    listing = subprocess.run([options.ctest, "--test-dir", options.build_dir, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    tests = {test["name"]: test for test in json.loads(listing)["tests"]}
    faults = []

    def properties(test):
        return {entry["name"]: entry["value"] for entry in test.get("properties", [])}

    for name in expected_tests(options):
        if name not in tests:
            faults.append(f"{name} is not registered")

    for name, test in tests.items():
        if name.startswith(("program.", "desktop.")) and properties(test).get("SKIP_RETURN_CODE") != 77:
            faults.append(f"{name}: a skip (77) is not told from a pass")
        if not name.startswith("program."):
            continue
        game = options.dynamic_game if name in DYNAMIC_SUITES else options.game
        if game not in test["command"]:
            faults.append(f"{name} does not play {game}: {test['command']}")

    # The unit tests' program itself, not the kernel test that takes it as --tests=.
    unit_tests = [test for test in tests.values()
                  if any(word.endswith(UNIT_TESTS) and not word.startswith("--") for word in test["command"])]
    if options.runs_here and not unit_tests:
        faults.append("no unit test is registered")
    if not options.runs_here and unit_tests:
        faults.append("unit tests are registered, though the build machine cannot run them")
    for test in unit_tests:
        if not properties(test).get("TIMEOUT", 0) > 0:
            faults.append(f"{test['name']} has no deadline of its own")
    sandbox_tests = [test for test in unit_tests if test["name"].startswith("StdioSandbox.")]
    if options.confined and options.runs_here and not sandbox_tests:
        faults.append("the sandbox's unit tests are not registered")

    def reads(name, *words):
        if name in tests and not all(word in tests[name]["command"] for word in words):
            faults.append(f"{name} does not read {' '.join(words)}: {tests[name]['command']}")

    reads("manual.lint", f"-DPAGE={options.page}")
    if "manual.header" in tests and not tests["manual.header"]["command"][1].endswith("/check_manual_header.py"):
        faults.append(f"manual.header does not run its check: {tests['manual.header']['command']}")
    reads("manual.header", options.page)
    reads("runtime", options.game)
    reads("runtime.dynamic", options.dynamic_game)
    reads("kernel", f"--game={options.game}")
    reads("desktop.launch", f"--build-dir={options.build_dir}")

    for fault in faults:
        print(fault)
    print(f"{len(tests)} tests registered, {len(unit_tests)} of them unit tests: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
