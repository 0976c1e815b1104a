#!/usr/bin/env python3
"""Tests of tools/architectures.py, each on its own copy of the script, the
table of architectures, CMakePresets.json and the README in a scratch
directory, planted with a fault or a new row: `check` must refuse each
broken row and preset, and a row without a kernel must give its presets
and its line of the README's table. A copy of the script reads the files
beside it, as the script reads the source tree's."""

import json
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
COPIED = ["tools/architectures.py", "cmake/architectures.json", "CMakePresets.json", "README.md", ".ci/run"]
TABLE = "cmake/architectures.json"
PRESETS = "CMakePresets.json"

# A port's row as a port has it: no kernel of its own to boot, so no
# sandbox either. The tests add it to a table that lacks it.
PORT_ROW = {
    "debian": "hppa",
    "triplet": "hppa-linux-gnu",
    "multiarch": "hppa-linux-gnu",
    "processor": "parisc",
    "elf": {"class": 32, "byte_order": "big", "machine": 15, "flags_mask": 0, "flags": 0},
    "static": False,
    "sandbox": False,
    "emulator": "qemu-hppa-static",
    "runtime_libraries": "cross-toolchain",
    "googletest": "sources",
    "kernel": None,
    "releases": ["trixie"],
}


def row_named(table, name):
    (row,) = [row for row in table["architectures"] if row["debian"] == name]
    return row


def amd64(table):
    return row_named(table, "amd64")


def configure_preset(presets, name):
    (preset,) = [preset for preset in presets["configurePresets"] if preset["name"] == name]
    return preset


class Copy:
    """The script and its files in a scratch directory."""

    def __init__(self, directory):
        self.root = pathlib.Path(directory)
        for name in COPIED:
            (self.root / name).parent.mkdir(parents=True, exist_ok=True)
            (self.root / name).write_bytes((SOURCE / name).read_bytes())

    def run(self, *arguments):
        return subprocess.run([sys.executable, self.root / "tools" / "architectures.py", *arguments],
                              capture_output=True, text=True, check=False)

    def read(self, name):
        return (self.root / name).read_text()

    def change_json(self, name, change):
        """Changes a JSON file as CMakePresets.json is written, so that only
        the change itself can set the check against it."""
        data = json.loads(self.read(name))
        change(data)
        (self.root / name).write_text(json.dumps(data, indent=2) + "\n")

    def change_text(self, name, old, new):
        text = self.read(name)
        if old not in text:
            raise AssertionError(f"{name} has no {old!r} to change")
        (self.root / name).write_text(text.replace(old, new, 1))


def readme_cells(readme):
    """The README's table of architectures: each architecture's cell by the
    codename its column's heading ends with."""
    written = readme.split("<!-- Written from cmake/architectures.json")[1].split("<!-- End")[0]
    lines = [line for line in written.splitlines() if line.startswith("| ")]
    releases = [re.fullmatch(r".*\((\w+)\)", heading).group(1) for heading in lines[0].strip("| ").split(" | ")[1:]]
    rows = [line.strip("| ").split(" | ") for line in lines[1:]]
    return {row[0]: dict(zip(releases, row[1:], strict=True)) for row in rows}


def without_port(table):
    table["architectures"] = [row for row in table["architectures"] if row["debian"] != PORT_ROW["debian"]]


def add_port(table):
    without_port(table)
    table["architectures"].append(dict(PORT_ROW))


def with_column(column, value):
    return lambda table: amd64(table).__setitem__(column, value)


def without_elf_flags(table):
    del amd64(table)["elf"]["flags"]


def without_kernel_console(table):
    del amd64(table)["kernel"]["console"]


def kernel_package_without_architecture(table):
    amd64(table)["kernel"]["package"] = "linux-image-amd64"


def s390x_on_trixie(column, value):
    return lambda table: row_named(table, "s390x")["on_release"]["trixie"].__setitem__(column, value)


def s390x_on_sid(table):
    row = row_named(table, "s390x")
    row["on_release"]["sid"] = row["on_release"].pop("trixie")


def forky_on_amd64(stage):
    """Debian 14 on the amd64 row, its stage of CI STAGE (None: none)."""
    def plant(table):
        table["releases"]["forky"] = {"name": "Debian 14", "check_valid_until": True} | (
            {"stage": stage} if stage else {})
        amd64(table)["releases"].append("forky")

    return plant


def release_stage(release, stage):
    return lambda table: table["releases"][release].__setitem__("stage", stage)


def unheld_developer(presets):
    del configure_preset(presets, "developer")["cacheVariables"]["GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS"]


def held_sanitize(presets):
    configure_preset(presets, "sanitize")["cacheVariables"]["GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS"] = "ON"


def renamed_preset(presets):
    configure_preset(presets, "arm64")["displayName"] = "Cross build for arm64"


# Each fault: the file it is planted in, how, and what the check must say.
FAULTS = {
    # The headers tell the call that poll makes, which a column would say again.
    "poll_column": (TABLE, with_column("poll", "pol"), r"amd64: lacks \[\], has unknown \['poll'\]"),
    "static_not_a_boolean": (TABLE, with_column("static", "yes"), r"amd64: static is 'yes'"),
    "elf_without_flags": (TABLE, without_elf_flags, r"amd64: elf must give class, byte_order, machine"),
    "kernel_without_console": (TABLE, without_kernel_console, r"amd64: lacks \['console'\], has unknown \[\]"),
    "kernel_neither_columns_nor_null": (TABLE, with_column("kernel", "none"), r"amd64: kernel is 'none'"),
    "confined_without_kernel": (TABLE, with_column("kernel", None), r"amd64: confined with no kernel"),
    "kernel_without_sandbox": (TABLE, with_column("sandbox", False), r"amd64: a kernel, but no sandbox"),
    # apt would fetch the kernel of the machine's architecture instead.
    "kernel_package_without_architecture": (
        TABLE, kernel_package_without_architecture, r"amd64: the kernel package must name its architecture"),
    "developer_not_held_to_the_table": (
        PRESETS,
        unheld_developer,
        r"the preset default asks nothing of the architecture, but GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS is "
        r"not ON",
    ),
    "sanitize_held_though_it_asks": (
        PRESETS,
        held_sanitize,
        r"the preset sanitize asks for GUESSING_GAME_STATIC and GUESSING_GAME_SANDBOX, but "
        r"GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS is ON",
    ),
    # What a release has otherwise must be what a row may hold, for a
    # release of the row, and leave alone what the row is found by.
    "on_release_static_not_a_boolean": (TABLE, s390x_on_trixie("static", "yes"), r"s390x: static is 'yes'"),
    "on_release_unknown_column": (
        TABLE, s390x_on_trixie("statik", True), r"s390x: lacks \[\], has unknown \['statik'\]"),
    "on_release_unknown_kernel_column": (
        TABLE, s390x_on_trixie("kernel", {"releases": "sid"}), r"s390x: lacks \[\], has unknown \['releases'\]"),
    "on_release_of_a_release_the_row_lacks": (TABLE, s390x_on_sid, r"s390x: on_release gives sid, which its releases"),
    "on_release_changes_multiarch": (
        TABLE, s390x_on_trixie("multiarch", "s390x-linux-gnux"), r"s390x: on_release changes \['multiarch'\]"),
    # The README would claim a release that no stage of CI builds or tests.
    "release_without_a_stage": (
        TABLE, forky_on_amd64(None), r"release forky: rows have it, but None is not a stage of .ci/run"),
    "release_of_a_stage_ci_lacks": (
        TABLE, forky_on_amd64("forky"), r"release forky: rows have it, but 'forky' is not a stage of .ci/run"),
    # A stage that is there, but builds something else: its rows would go
    # unbuilt, though the README names the stage.
    "release_of_a_stage_that_builds_other_things": (
        TABLE, release_stage("trixie", "default"),
        r"release trixie: its stage 'default' of .ci/run does not build its rows"),
    # The stage builds the rows of one release.
    "two_releases_sharing_a_stage": (
        TABLE, release_stage("bookworm", "trixie"), r"releases bookworm and trixie share the stage 'trixie'"),
    "preset_not_from_the_table": (PRESETS, renamed_preset, r"CMakePresets.json disagrees with"),
    "port_without_its_preset": (TABLE, add_port, r"CMakePresets.json disagrees with"),
}


class Check(unittest.TestCase):
    """`check` passes the files as they are, and refuses each fault."""

    def test_the_files_as_they_are(self):
        with tempfile.TemporaryDirectory() as directory:
            result = Copy(directory).run("check")
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_faults(self):
        for name, (file, plant, message) in FAULTS.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                copy = Copy(directory)
                copy.change_json(file, plant)
                result = copy.run("check")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertRegex(result.stdout, message)

    def test_text_faults(self):
        for name, (file, old, new, message) in TEXT_FAULTS.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                copy = Copy(directory)
                copy.change_text(file, old, new)
                result = copy.run("check")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertRegex(result.stdout, message)


# Each fault in a file as it is written by hand: the file, the text
# changed, what it becomes, and what the check must say.
TEXT_FAULTS = {
    "readme_not_from_the_table": (
        "README.md", "| amd64 | tested, confined, static |", "| amd64 | tested, static |", r"README.md disagrees with"),
    # Under the name of Debian 12's stage, Debian 13's rows.
    "stage_building_another_release": (
        ".ci/run", "stage_cross() { release_stage cross; }", "stage_cross() { release_stage trixie; }",
        r"release bookworm: its stage 'cross' of .ci/run does not build its rows"),
    # A stage .ci/run does not list runs neither by name nor in the whole run.
    "stage_not_listed": (
        ".ci/run", '\n  cross "', '\n  kross "', r"release bookworm: rows have it, but 'cross' is not a stage"),
    "stage_of_no_release": (
        ".ci/run", "stage_cross() { release_stage cross; }",
        "stage_cross() { release_stage cross; }\n\nstage_forky() { release_stage forky; }\n",
        r"the stage forky of .ci/run builds the rows of the release whose stage it is, but no release"),
}


class StageRelease(unittest.TestCase):
    """The release whose rows a stage builds, for .ci/run; a stage that two
    releases share, which check refuses, says so rather than fail unread."""

    def test_each_stage(self):
        with tempfile.TemporaryDirectory() as directory:
            copy = Copy(directory)
            given = {stage: copy.run("stage-release", stage) for stage in ("cross", "trixie")}
        self.assertEqual({stage: result.stdout for stage, result in given.items()},
                         {"cross": "bookworm\n", "trixie": "trixie\n"})

    def test_shared_or_unnamed(self):
        for stage, releases in {"trixie": "bookworm and trixie", "default": "no release"}.items():
            with self.subTest(stage), tempfile.TemporaryDirectory() as directory:
                copy = Copy(directory)
                copy.change_json(TABLE, release_stage("bookworm", "trixie"))
                result = copy.run("stage-release", stage)
                self.assertEqual((result.returncode, result.stdout), (1, ""))
                self.assertRegex(result.stderr, f"gives the stage {stage} to {releases}, not to one")
                self.assertNotIn("Traceback", result.stderr)


class RowWithoutKernel(unittest.TestCase):
    """A port's row, with no kernel and no sandbox, gives its presets and
    its line of the README's table, and the check passes them."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.copy = Copy(scratch.name)
        self.copy.change_json(TABLE, add_port)
        result = self.copy.run("presets")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_check_passes(self):
        result = self.copy.run("check")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_presets(self):
        presets = json.loads(self.copy.read(PRESETS))
        preset = configure_preset(presets, "hppa")
        self.assertEqual(preset["displayName"], "Cross build for hppa with its tests, run under qemu-hppa-static")
        self.assertEqual(preset["cacheVariables"], {
            "GUESSING_GAME_ARCHITECTURE": "hppa",
            "GUESSING_GAME_GOOGLETEST_SOURCES": "/usr/src/googletest",
        })
        for section in ("buildPresets", "testPresets", "workflowPresets"):
            with self.subTest(section):
                self.assertIn("hppa", [preset["name"] for preset in presets[section]])
        # The others promise their kernel test still.
        self.assertIn("on a Debian kernel", configure_preset(presets, "riscv64")["displayName"])

    def test_readme(self):
        cells = readme_cells(self.copy.read("README.md"))
        self.assertEqual(cells["hppa"], {release: "—" for release in cells["hppa"]} | {"trixie": "tested"})
        self.assertEqual(cells["loong64"]["bookworm"], "—")
        self.assertEqual(cells["loong64"]["trixie"], "tested, confined on the kernel of unstable, static")
        self.assertEqual(cells["armel"]["bookworm"], "played")
        self.assertEqual(cells["armel"]["trixie"], "tested, confined on armhf's kernel")

    def test_setup_adds_its_compiler_and_no_kernel_test(self):
        with tempfile.TemporaryDirectory() as directory:
            copy = Copy(directory)
            copy.change_json(TABLE, without_port)
            portless = copy.run("setup", "amd64", "trixie")
        with_port = self.copy.run("setup", "amd64", "trixie")
        for result in (portless, with_port):
            self.assertEqual(result.returncode, 0, result.stderr)
        added = set(with_port.stdout.splitlines()) - set(portless.stdout.splitlines())
        self.assertEqual(added, {"package g++-hppa-linux-gnu"})


class ReleaseDifferences(unittest.TestCase):
    """A row as each release has it: s390x links statically on Debian 13
    alone, and ppc64el is alike on both; the cross stage leaves out the
    kernel tests of the rows that Debian 13 has too."""

    def test_readme(self):
        with tempfile.TemporaryDirectory() as directory:
            copy = Copy(directory)
            result = copy.run("presets")
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            cells = readme_cells(copy.read("README.md"))
        self.assertEqual(cells["s390x"]["bookworm"], "played")
        self.assertEqual(cells["s390x"]["trixie"], "tested, confined, static")
        self.assertEqual(cells["ppc64el"]["bookworm"], "played")
        self.assertEqual(cells["ppc64el"]["trixie"], "tested, confined")

    def test_cross_presets(self):
        with tempfile.TemporaryDirectory() as directory:
            copy = Copy(directory)
            presets = {release: copy.run("cross-presets", release).stdout.split() for release in ("bookworm", "trixie")}
        self.assertEqual(sorted(set(presets["bookworm"]) - set(presets["trixie"])), ["mips64el", "mipsel"])
        self.assertIn("s390x", presets["trixie"])

    def test_tested_later(self):
        """Debian 12's rows that Debian 13 has too, and none of Debian 13's,
        which no later release's stage tests."""
        later = {release: self.copy_run("tested-later", release).stdout.split() for release in ("bookworm", "trixie")}
        self.assertEqual(later["bookworm"], ["arm64", "armel", "armhf", "i386", "ppc64el", "s390x"])
        self.assertEqual(later["trixie"], [])

    def copy_run(self, *arguments):
        with tempfile.TemporaryDirectory() as directory:
            return Copy(directory).run(*arguments)


def port_first_on(release):
    def plant(table):
        without_port(table)
        table["architectures"].insert(0, PORT_ROW | {"releases": [release]})

    return plant


class KernelCrossPreset(unittest.TestCase):
    """The cross preset whose compile commands the kernel test's /init is
    checked in: the release's first whose row has a kernel, or none."""

    # Each case: the release asked for, where the port's row goes first,
    # and the preset it must give (None: it must fail).
    CASES = {
        "bookworm_beyond_the_build_architecture": ("bookworm", "trixie", "arm64"),
        "trixie_beyond_the_port": ("trixie", "trixie", "arm64"),
        "sid_with_only_the_port": ("sid", "sid", None),
    }

    def test_cases(self):
        for name, (release, port_release, preset) in self.CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                copy = Copy(directory)
                copy.change_json(TABLE, port_first_on(port_release))
                result = copy.run("kernel-cross-preset", release)
                if preset:
                    self.assertEqual((result.returncode, result.stdout), (0, preset + "\n"), result.stderr)
                else:
                    self.assertEqual((result.returncode, result.stdout), (1, ""))
                    self.assertIn(f"no cross preset of {release} has a kernel test", result.stderr)


class PresetsWholeOrNotAtAll(unittest.TestCase):
    """`presets` writes CMakePresets.json and the README both or neither."""

    CASES = {
        # The README cannot take the table, after the presets could.
        "readme_without_its_markers": lambda copy: copy.change_text(
            "README.md", "<!-- End of what the table of architectures writes. -->\n", ""),
        # A malformed row, which the writers would take, writes nothing.
        "port_static_not_a_boolean": lambda copy: copy.change_json(
            TABLE, lambda table: table["architectures"][-1].__setitem__("static", "yes")),
    }

    def test_cases(self):
        for name, plant in self.CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                copy = Copy(directory)
                copy.change_json(TABLE, add_port)
                plant(copy)
                before = {name: copy.read(name) for name in (PRESETS, "README.md")}
                result = copy.run("presets")
                self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual({name: copy.read(name) for name in before}, before)
                self.assertEqual(sorted(path.name for path in copy.root.rglob("*.new")), [])


class SetupPackageNames(unittest.TestCase):
    """Every package `setup` gives is named as Debian names packages (policy
    5.6.1: lower case letters, digits, +, - and .), as x32's compiler is
    g++-x86-64-linux-gnux32 for the triplet x86_64-linux-gnux32."""

    NAME = re.compile(r"package [a-z0-9][a-z0-9+.-]+(:[a-z0-9-]+)?")

    def test_every_release(self):
        with tempfile.TemporaryDirectory() as directory:
            copy = Copy(directory)
            for release in json.loads(copy.read(TABLE))["releases"]:
                with self.subTest(release):
                    result = copy.run("setup", "amd64", release)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    for line in result.stdout.splitlines():
                        if line.startswith("package "):
                            self.assertTrue(self.NAME.fullmatch(line), line)


if __name__ == "__main__":
    unittest.main()
