#!/usr/bin/env python3
"""Holds the tests CTest has in a build to what the build's configuration
says must run: every test that must be registered is, with the program it
must run pointed at the game it must check, and none else is. The
configuration is what configure decided (the options given, the toolchain's
emulator) and what the build's CMake cache holds; the program suites come
from program_test.py --list, the unit tests from the test program's own
list, the configure cases from check_configure_precedence.py --list, and
the checks from CHECKS below, a deliberate copy of the conditions of the
CMakeLists.txt files under tests/. The checks of the repository, which the
package build leaves out (debian/rules), must carry the label that it
leaves out. It holds the builds that have no reviewed listing of their
tests for tests.registered (check_registered.py) to compare with.

A build configured by a preset must have the options that add tests as its
preset asks, or as OPTION_DEFAULTS, when it asks nothing: an option whose
default drops tests would otherwise drop them from the preset's workflow.

Usage: check_registration.py --ctest=CTEST --build-dir=DIRECTORY --source=DIRECTORY --static=ON|OFF
                             --sandbox=ON|OFF --cross=ON|OFF --runs-here=ON|OFF [--architecture=NAME]
                             [--emulator=WORD]...
"""

import argparse
import collections
import importlib.util
import json
import pathlib
import re
import subprocess
import sys

# The label of the checks of the repository, which the package build leaves out.
REPOSITORY = "repository"
# The games a build makes, by the names of their files.
GAMES = {"guessing-game", "guessing-game-dynamic", "guessing-game-unconfined"}

# A check: when a build registers it, a word its command ends with (the
# script or program it runs), the games it is pointed at ("dynamic" is the
# game itself in a dynamic build; None: not held to any), and whether it
# checks the repository rather than the game the build makes.
Check = collections.namedtuple("Check", "name when runs games repository", defaults=((), False))


def always(_):
    return True


CHECKS = [
    Check("manual.lint", always, "tests/artifacts/lint_manual.cmake"),
    Check("manual.header", always, "tests/artifacts/check_manual_header.py"),
    Check("tests.compare_expected", always, "tests/checks/compare_expected_test.py", repository=True),
    Check("docs.generated", always, "tools/regenerate.py", repository=True),
    Check("install", always, "tests/program/check_install.cmake"),
    Check("install.play", lambda build: build.runs_here, "tests/program/play_installed.cmake"),
    Check("desktop.entry", always, "tests/artifacts/check_desktop_files.py"),
    Check("desktop.metainfo", always, "tests/artifacts/check_desktop_files.py"),
    Check("desktop.launch", lambda build: build.desktop_launch and not build.cross,
          "tests/program/desktop_launch_test.py"),
    Check("desktop.catalog", lambda build: build.cache_on("GUESSING_GAME_CATALOG_TEST") and not build.cross,
          "tests/artifacts/check_catalog.py", ()),
    Check("hardening", always, "tests/artifacts/check_hardening.py", ("game", "dynamic")),
    Check("architecture", always, "tests/artifacts/check_architecture.py", ("game",)),
    Check("architecture.finds_unconfined", lambda build: build.sandbox, "tests/artifacts/expect_failure.cmake", ("unconfined",), True),
    Check("architecture.finds_dynamic", lambda build: build.static, "tests/artifacts/expect_failure.cmake", ("dynamic",), True),
    Check("architecture.finds_unconfined_by_table", lambda build: build.table("sandbox"),
          "tests/artifacts/expect_failure.cmake", ("unconfined",), True),
    Check("architecture.finds_dynamic_by_table", lambda build: build.table("static"),
          "tests/artifacts/expect_failure.cmake", ("dynamic",), True),
    Check("architecture.table", always, "tools/architectures.py", repository=True),
    Check("architecture.table_faults", always, "tests/checks/architecture_table_test.py", repository=True),
    Check("autopkgtest.confinement.confined", lambda build: build.sandbox and build.native and build.runs_here,
          "tests/checks/check_autopkgtest.py", ("dynamic",), True),
    Check("autopkgtest.confinement.unconfined", lambda build: build.sandbox and build.native and build.runs_here,
          "tests/checks/check_autopkgtest.py", ("unconfined",), True),
    Check("sandbox.refused_filter_fails",
          lambda build: build.sandbox and build.unit_tests and not build.cross and not build.sanitize,
          "tests/checks/check_refused_filter.py", repository=True),
    Check("runtime", lambda build: not build.sanitize, "tests/artifacts/check_runtime.py", ("game",)),
    Check("runtime.dynamic", lambda build: not build.sanitize and build.static, "tests/artifacts/check_runtime.py",
          ("dynamic",)),
    Check("relocations", lambda build: build.static and build.cache_on("HAVE_PACKED_RELATIVE_RELOCATIONS"),
          "readelf", ("game",)),
    Check("static.unused_code_dropped", lambda build: build.static and build.sandbox,
          "tests/artifacts/check_symbols.py", ("game",)),
    Check("compile_flags", always, "tests/checks/check_compile_flags.py", repository=True),
    Check("fuzz.corpus", lambda build: build.cache_on("GUESSING_GAME_FUZZ") and build.cache_on("HAVE_LIBFUZZER"),
          "tests/fuzz/game_fuzzer"),
    Check("kernel", lambda build: build.kernel_test, "tests/kernel/kernel_test.py", ("game",)),
    Check("kernel.fetch", lambda build: build.kernel_test, "tests/kernel/debian_kernel_test.py", repository=True),
    Check("kernel.machine", lambda build: build.kernel_test, "tests/kernel/run_machine_test.py", repository=True),
    Check("tests.properties", always, "tests/checks/check_test_properties.py", repository=True),
    Check("tests.registration", always, "tests/checks/check_registration.py"),
    Check("tests.checker_faults", always, "tests/checks/checker_faults_test.py", repository=True),
    Check("bench.game", lambda build: build.benchmarks, "bench/game_benchmark"),
    Check("bench.compare", lambda build: build.benchmarks, "--quick", None),
    Check("bench.startup", lambda build: build.benchmarks, "--check", None),
    Check("bench.sandbox_entry", lambda build: build.benchmarks and build.sandbox and build.native,
          "bench/sandbox_entry"),
]

# The options that add tests, at their defaults, where a preset asks nothing
# of them: a deliberate copy of their option() calls.
OPTION_DEFAULTS = {
    "GUESSING_GAME_DESKTOP_LAUNCH_TEST": lambda build: "ON",
    "GUESSING_GAME_UNIT_TESTS": lambda build: "ON",
    "GUESSING_GAME_CATALOG_TEST": lambda build: "ON",
    "GUESSING_GAME_KERNEL_TEST": lambda build: "OFF",
    "GUESSING_GAME_BUILD_BENCHMARKS": lambda build: "OFF" if build.cross else "ON",
}


def on(value):
    return value.upper() in ("ON", "1", "TRUE", "YES", "Y")


class Build:
    """The build's configuration, as configure decided it and its cache holds it."""

    def __init__(self, options):
        self.directory = pathlib.Path(options.build_dir)
        self.source = pathlib.Path(options.source)
        cache_lines = (self.directory / "CMakeCache.txt").read_text().splitlines()
        self.cache = dict(re.fullmatch(r"([^:#/]+):\w+=(.*)", line).groups() for line in cache_lines
                          if re.fullmatch(r"[^:#/]+:\w+=.*", line))
        self.static, self.sandbox = on(options.static), on(options.sandbox)
        self.cross, self.runs_here = on(options.cross), on(options.runs_here)
        self.emulator = options.emulator
        self.native = not self.emulator
        self.qemu = bool(self.emulator) and pathlib.Path(self.emulator[0]).name.startswith("qemu-")
        self.sanitize = self.cache_on("GUESSING_GAME_SANITIZE")
        self.benchmarks = self.cache_on("GUESSING_GAME_BUILD_BENCHMARKS")
        self.desktop_launch = self.cache_on("GUESSING_GAME_DESKTOP_LAUNCH_TEST")
        self.unit_tests = self.cache_on("GUESSING_GAME_UNIT_TESTS")
        self.row = self.table_row(options.architecture)
        self.held = self.row is not None and self.cache_on("GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS")
        self.kernel_test = (self.cache_on("GUESSING_GAME_KERNEL_TEST") and self.row is not None
                            and self.row["kernel"] is not None and self.sandbox)

    def cache_on(self, name):
        return on(self.cache.get(name, "OFF"))

    def table_row(self, architecture):
        """The target's row as this release has it, through the table's own reader."""
        if not architecture:
            return None
        specification = importlib.util.spec_from_file_location("architectures",
                                                               self.source / "tools" / "architectures.py")
        table = importlib.util.module_from_spec(specification)
        specification.loader.exec_module(table)
        (row,) = [row for row in table.ROWS if row["debian"] == architecture]
        return table.on_release(row, table.machine_release())

    def table(self, column):
        """What the row gives, in a build held to the table."""
        return self.held and self.row[column]

    def has(self, need):
        return {"confined": self.sandbox, "native": self.native, "qemu": self.qemu, "static": self.static,
                "unsanitized": not self.sanitize}[need]

    def game(self, role):
        """The game's name that a role stands for in this build."""
        if role == "game" or (role == "dynamic" and not self.static):
            return "guessing-game"
        return f"guessing-game-{role}"


def words(command):
    """The command's words, a list packed in one argument (-DCOMMAND=a;b) unpacked."""
    return [part for word in command for part in word.split(";")]


def games_in(build, command):
    """The games of this build that the command names."""
    found = set()
    for word in words(command):
        path = pathlib.Path(word.split("=")[-1])
        if path.name in GAMES and path.is_relative_to(build.directory):
            found.add(path.name)
    return found


def ran(command, *arguments):
    return subprocess.run([*command, *arguments], check=True, capture_output=True, text=True).stdout


class Expected(dict):
    """The tests this build must have, by name: a function of the test that
    gives what is wrong with it, and whether it must carry the label."""

    def add(self, name, faults_of, repository=False):
        self[name] = (faults_of, repository)


def runs_and_points(build, runs, roles):
    def faults_of(test):
        command = test["command"]
        faults = []
        if not any(word.endswith(runs) for word in words(command)):
            faults.append(f"does not run {runs}")
        if roles is not None:
            expected = {build.game(role) for role in roles}
            if games_in(build, command) != expected:
                faults.append(f"is pointed at {sorted(games_in(build, command)) or 'no game'}, not "
                              f"{sorted(expected) or 'no game'}")
        return faults

    return faults_of


def sandbox_entry_faults(build):
    """A limit of 1 or more would pass a filter without the load that saves
    the kernel work: the ratio is then near 1."""
    def faults_of(test):
        faults = runs_and_points(build, "bench/sandbox_entry", ())(test)
        limits = [float(word.removeprefix("--check=")) for word in test["command"] if word.startswith("--check=")]
        if len(limits) != 1 or not 0 < limits[0] < 1:
            faults.append(f"holds the ratio to {limits}, not to one limit below 1")
        return faults

    return faults_of


def suite_faults(build, test_case, role):
    def faults_of(test):
        command = test["command"]
        faults = runs_and_points(build, "tests/program/program_test.py", (role,))(test)
        if command[-1] != test_case:
            faults.append(f"runs {command[-1]}, not the suite {test_case}")
        if ("--confined" in command) != build.sandbox:
            faults.append(f"{'has' if '--confined' in command else 'lacks'} --confined, for a game built "
                          f"{'with' if build.sandbox else 'without'} the sandbox")
        emulator = [word.removeprefix("--emulator=") for word in command if word.startswith("--emulator=")]
        if emulator != build.emulator:
            faults.append(f"starts the game through {emulator}, not {build.emulator}")
        return faults

    return faults_of


def unit_test_faults(build, program, name):
    def faults_of(test):
        faults = []
        # GoogleTest's discovery names the emulator, if any, by its full path.
        started = [*build.emulator, str(program)]
        command = test["command"][: len(started)]
        if [pathlib.Path(command[0]).name, *command[1:]] != [pathlib.Path(started[0]).name, *started[1:]] or (
                f"--gtest_filter={name}" not in test["command"]):
            faults.append(f"does not run {' '.join(started)} --gtest_filter={name}")
        environment = {entry["name"]: entry["value"] for entry in test.get("properties", [])}.get("ENVIRONMENT", [])
        if ("GUESSING_GAME_TESTS_EMULATED=1" in environment) != bool(build.emulator):
            faults.append(f"has the environment {environment}, wrong for a build "
                          f"{'under' if build.emulator else 'without'} an emulator")
        return faults

    return faults_of


def unit_tests(build):
    """The unit test program's own list of its tests, as GoogleTest names them."""
    program = build.directory / "tests" / "unit" / "guessing_game_tests"
    names, suite = [], None
    for line in ran(build.emulator, str(program), "--gtest_list_tests").splitlines():
        name = line.split("#")[0].strip()
        if not line.startswith(" ") and name.endswith("."):
            suite = name
        elif line.startswith("  ") and suite:
            names.append(suite + name)
    return program, names


def expected_tests(build):
    expected = Expected()
    for check in CHECKS:
        if check.when(build):
            expected.add(check.name, runs_and_points(build, check.runs, check.games), check.repository)
    if "bench.sandbox_entry" in expected:
        expected.add("bench.sandbox_entry", sandbox_entry_faults(build))
    if build.runs_here:
        for line in ran([sys.executable, str(build.source / "tests" / "program" / "program_test.py"), "--list"]).splitlines():
            name, test_case, role, *needs = line.split()
            if all(build.has(need) for need in needs):
                expected.add(f"program.{name}", suite_faults(build, test_case, role))
    # Under an emulator, a build with the kernel test runs its unit tests
    # there alone.
    if build.runs_here and build.unit_tests and not (build.kernel_test and build.emulator):
        program, names = unit_tests(build)
        for name in names:
            expected.add(name, unit_test_faults(build, program, name))
    if build.held and not build.cross:
        precedence = build.source / "tests" / "checks" / "check_configure_precedence.py"
        for case in ran([sys.executable, str(precedence), "--list"]).strip().split(";"):
            expected.add(f"configure.{case}", runs_and_points(build, "tests/checks/check_configure_precedence.py", ()),
                         True)
    return expected


def preset_of(build):
    """The configure preset that builds in this directory, with its cache
    variables as it inherits them, or None."""
    presets = {preset["name"]: preset
               for preset in json.loads((build.source / "CMakePresets.json").read_text())["configurePresets"]}

    def inherited(name, field, start):
        """A field as the preset has it, its parents' first (the first parent
        wins): the cache variables merged, the binary directory replaced."""
        value = start
        parents = presets[name].get("inherits", [])
        for parent in reversed([parents] if isinstance(parents, str) else parents):
            value = merge(value, inherited(parent, field, start))
        return merge(value, presets[name].get(field, start))

    def merge(value, override):
        return value | override if isinstance(value, dict) else override or value

    for name in presets:
        binary = inherited(name, "binaryDir", "")
        binary = binary.replace("${sourceDir}", str(build.source)).replace("${presetName}", name)
        if binary and pathlib.Path(binary).resolve() == build.directory.resolve():
            return name, inherited(name, "cacheVariables", {})
    return None


def option_faults(build):
    preset = preset_of(build)
    if preset is None:
        return []
    name, variables = preset
    faults = []
    for option, default in OPTION_DEFAULTS.items():
        asked = variables.get(option)
        expected = asked if asked is not None else default(build)
        value = "ON" if build.cache_on(option) else "OFF"
        if value != expected:
            faults.append(f"{option} is {value}, but the preset {name} "
                          f"{'asks ' + asked if asked is not None else 'leaves it at its default, ' + expected}")
    return faults


def package_exclusion_faults(source):
    """The package build's tests: all but those labelled as the repository's."""
    rules = (source / "debian" / "rules").read_text()
    # The selection, which debian/rules gives configure too, in its place.
    chosen = re.search(r"^test_selection = (.*)$", rules, re.MULTILINE)
    rules = rules.replace("$(addprefix ARGS+=,$(test_selection))",
                          " ".join(f"ARGS+={word}" for word in (chosen.group(1).split() if chosen else [])))
    test_lines = [line for line in rules.splitlines() if line.strip().startswith("dh_auto_test")]
    selections = [re.findall(r"ARGS\+=(\S+)", line) for line in test_lines]
    expected = ["--no-tests=error", "--label-exclude", REPOSITORY]
    if selections != [expected]:
        return [f"debian/rules runs the tests with {selections}, not {expected}"]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("ctest", "build-dir", "source", "static", "sandbox", "cross", "runs-here"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--architecture", default="")
    parser.add_argument("--emulator", action="append", default=[])
    options = parser.parse_args()
    build = Build(options)
    listing = json.loads(ran([options.ctest, "--test-dir", str(build.directory), "--show-only=json-v1"]))
    # A case of a GoogleTest table by its name alone, without "  # GetParam() = ...".
    registered = {test["name"].split("  # ")[0]: test for test in listing["tests"]}
    expected = expected_tests(build)
    faults = option_faults(build) + package_exclusion_faults(build.source)
    faults += [f"{name} is not registered" for name in sorted(expected.keys() - registered.keys())]
    faults += [f"{name} is registered, but this build must not have it"
               for name in sorted(registered.keys() - expected.keys())]
    for name in sorted(expected.keys() & registered.keys()):
        faults_of, repository = expected[name]
        test = registered[name]
        faults += [f"{name} {fault}" for fault in faults_of(test)]
        labels = {entry["name"]: entry["value"] for entry in test.get("properties", [])}.get("LABELS", [])
        if (REPOSITORY in labels) != repository:
            faults.append(f"{name} is {'' if REPOSITORY in labels else 'not '}labelled {REPOSITORY}, "
                          f"though it checks {'the repository' if repository else 'the game'}")
    for fault in faults:
        print(fault)
    print(f"{len(registered)} tests registered, {len(expected)} expected: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
