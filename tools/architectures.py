#!/usr/bin/env python3
"""What the table of architectures, cmake/architectures.json, gives the
files and scripts that cannot read it at run time, or that need it sorted.

Usage:
  architectures.py presets          rewrites the cross presets of CMakePresets.json and the README's
                                    table of architectures
  architectures.py check            fails if the table is malformed, if a release's rows have no stage
                                    of .ci/run that builds them, if CMakePresets.json or the README
                                    disagrees with it, or if a preset that asks nothing of the
                                    architecture is not held to it
  architectures.py cross-presets [RELEASE]
                                    the cross presets this machine's release (or Debian RELEASE)
                                    builds, one a line
  architectures.py tested-later [RELEASE]
                                    those of them whose rows a later release's stage tests whole,
                                    which RELEASE's stage only builds and plays
  architectures.py stage-release STAGE
                                    the release whose rows the stage STAGE of .ci/run builds and tests:
                                    the one whose "stage" it is
  architectures.py kernel-cross-preset [RELEASE]
                                    the first of those (of Debian RELEASE's, if given) whose row has a kernel
                                    test, for the compile commands of the kernel test's /init
  architectures.py setup ARCH [RELEASE]
                                    for .ci/setup on a machine of Debian architecture ARCH (and of
                                    Debian RELEASE, if not this machine's): lines "architecture NAME"
                                    (a foreign architecture) and "package NAME"
  architectures.py emulator ARCH    the qemu user-mode emulator of ARCH's row, if any
  architectures.py release-name [RELEASE]
                                    the name of Debian RELEASE, or of this machine's

Each cross preset is named by its Debian architecture: one for every row but
the build architecture's, whose own presets are the hand-written ones.
"""

import json
import os
import pathlib
import platform
import re
import subprocess
import sys

SOURCE = pathlib.Path(__file__).resolve().parent.parent
TABLE = json.loads((SOURCE / "cmake" / "architectures.json").read_text())
PRESETS = SOURCE / "CMakePresets.json"
README = SOURCE / "README.md"
CI_RUN = SOURCE / ".ci" / "run"
ROWS = TABLE["architectures"]
# Each Debian release by its codename, which is also its suite.
RELEASES = TABLE["releases"]
# Where Debian's googletest package puts the sources a row's "googletest":
# "sources" builds the tests' GoogleTest from.
GOOGLETEST_SOURCES = "/usr/src/googletest"
CROSS_ROWS = [row for row in ROWS if row["debian"] != TABLE["build_architecture"]]


def machine_release():
    return platform.freedesktop_os_release().get("VERSION_CODENAME")


def merged(value, override):
    """VALUE with what OVERRIDE gives in its place, object by object."""
    if not isinstance(value, dict) or not isinstance(override, dict):
        return override
    return value | {key: merged(value.get(key), given) for key, given in override.items()}


def on_release(row, release):
    """The row as Debian RELEASE has it: its columns, but for those that its
    "on_release" gives otherwise for that release."""
    own = {column: value for column, value in row.items() if column != "on_release"}
    return merged(own, row.get("on_release", {}).get(release, {}))


def in_release(rows, release):
    return [on_release(row, release) for row in rows if release in row["releases"]]


def staged_releases():
    """The releases whose rows a stage of CI builds and tests, in order."""
    return [release for release, fields in RELEASES.items() if fields.get("stage")]


def tested_later(row, release):
    """Whether a later release's stage tests the cross row whole, which
    leaves RELEASE's stage to build and play it."""
    staged = staged_releases()
    later = staged[staged.index(release) + 1:] if release in staged else []
    return row["debian"] != TABLE["build_architecture"] and any(other in row["releases"] for other in later)


def tested_later_rows(release):
    """RELEASE's cross rows that a later release's stage tests whole."""
    return [row for row in in_release(CROSS_ROWS, release) if tested_later(row, release)]


def cross_presets():
    """The generated presets, by section of CMakePresets.json."""
    configure, build, test, workflow = [], [], [], []
    for row in CROSS_ROWS:
        name = row["debian"]
        if row["emulator"]:
            where = f"run under {row['emulator']}"
        else:
            where = "run directly on the build machine's kernel where it runs them"
        if row["kernel"]:
            where += " and on a Debian kernel under qemu's system emulation"
        configure.append({
            "name": name,
            "inherits": "cross",
            "displayName": f"Cross build for {name} with its tests, {where}",
            "cacheVariables": {"GUESSING_GAME_ARCHITECTURE": name}
            | ({"GUESSING_GAME_GOOGLETEST_SOURCES": GOOGLETEST_SOURCES} if row["googletest"] == "sources" else {}),
        })
        build.append({"name": name, "configurePreset": name})
        test.append({"name": name, "inherits": "default", "configurePreset": name})
        workflow.append({
            "name": name,
            "steps": [{"type": step, "name": name} for step in ("configure", "build", "test")],
        })
    return {"configurePresets": configure, "buildPresets": build, "testPresets": test, "workflowPresets": workflow}


def presets_text():
    """CMakePresets.json with its hand-written presets as they are and the
    cross presets as the table has them."""
    presets = json.loads(PRESETS.read_text())
    generated_names = {row["debian"] for row in ROWS}
    for section, generated in cross_presets().items():
        hand_written = [preset for preset in presets[section] if preset["name"] not in generated_names]
        presets[section] = hand_written + generated
    return json.dumps(presets, indent=2) + "\n"


# Each row's columns, and the kernel's, with what each says; the values of
# those that choose. A release's entry in "on_release" gives the columns
# that differ there, as s390x's {"trixie": {"static": true}}.
COLUMNS = {
    "debian": "the Debian architecture, which names its cross preset",
    "triplet": "the GNU triplet of Debian's cross compilers",
    "multiarch": "the multiarch directory, by which configure finds the target's row",
    "processor": "CMAKE_SYSTEM_PROCESSOR of a cross build",
    "elf": "class, byte order, machine and masked e_flags of its programs",
    "static": "whether the game links as a static PIE (the C library has rcrt1.o)",
    "sandbox": "whether the game confines itself: only where its kernel test shows the filter holds",
    "emulator": "qemu's user-mode emulator of a cross build's tests, or null",
    "runtime_libraries": "where a dynamic program under the emulator finds its libraries",
    "googletest": "the architecture's libgtest-dev installed, or Debian's googletest sources built",
    "kernel": "the kernel test's Debian kernel and qemu-system machine, or null where qemu boots none",
    "releases": "the Debian releases whose machines build and test it",
}
KERNEL_COLUMNS = {
    "package": "the kernel's package, PACKAGE:ARCH",
    "release": "the release it is taken from, or null for the machine's",
    "console": "the serial console the kernel writes to",
    "qemu": "the qemu-system program",
    "qemu_packages": "the packages that hold it",
    "machine": "qemu's machine, or null for its default",
    "cpu": "qemu's processor, or null for its default",
    "qemu_options": "qemu's further options",
    "command_line": "the kernel's command line",
}
CHOICES = {
    "static": (True, False),
    "sandbox": (True, False),
    "runtime_libraries": ("cross-toolchain", "multiarch"),
    "googletest": ("installed", "sources"),
}


def table_problems():
    """What keeps the table from being read: a row without a column or with
    one no reader knows, a value that is not one of its column's choices."""
    problems = []
    names = [row.get("debian") for row in ROWS]
    if len(set(names)) != len(names):
        problems.append(f"the table has an architecture twice: {names}")
    unnamed = {release for row in ROWS for release in row.get("releases", [])} - set(RELEASES)
    if unnamed:
        problems.append(f"releases lacks {sorted(unnamed)}")
    for codename, release in RELEASES.items():
        if not isinstance(release.get("name"), str) or not isinstance(release.get("check_valid_until"), bool):
            problems.append(f"release {codename}: needs a name and whether its Release file's date is checked "
                            "(check_valid_until)")
    problems += stage_problems()
    if TABLE["build_architecture"] not in names:
        problems.append(f"the build architecture {TABLE['build_architecture']} has no row")
    problems += release_problems()
    for row in rows_of_each_release():
        name = row.get("debian")
        kernel = row.get("kernel")
        checked_columns = [(set(row), set(COLUMNS))]
        if isinstance(kernel, dict):
            checked_columns.append((set(kernel), set(KERNEL_COLUMNS)))
        elif kernel is not None:
            problems.append(f"{name}: kernel is {kernel!r}, neither the kernel test's columns nor null")
        for columns, of in checked_columns:
            if columns != of:
                problems.append(f"{name}: lacks {sorted(of - columns)}, has unknown {sorted(columns - of)}")
        # The kernel test is what shows the filter holds, and it runs only
        # on a confined game.
        if row.get("sandbox") is True and kernel is None:
            problems.append(f"{name}: confined with no kernel to show the filter holds: give it a kernel or "
                            "sandbox false")
        if row.get("sandbox") is False and kernel is not None:
            problems.append(f"{name}: a kernel, but no sandbox for its kernel test to try: make kernel null")
        for column, choices in CHOICES.items():
            if row.get(column) not in choices or not isinstance(row.get(column), type(choices[0])):
                problems.append(f"{name}: {column} is {row.get(column)!r}, not one of {choices}")
        if set(row.get("elf", {})) != {"class", "byte_order", "machine", "flags_mask", "flags"}:
            problems.append(f"{name}: elf must give class, byte_order, machine, flags_mask and flags")
        if not row.get("releases") or not all(isinstance(release, str) for release in row["releases"]):
            problems.append(f"{name}: releases must list at least one Debian codename")
        if isinstance(kernel, dict) and ":" not in str(kernel.get("package")):
            problems.append(f"{name}: the kernel package must name its architecture, as PACKAGE:ARCH")
    return problems


# How .ci/run writes a stage that builds and tests the rows of the release
# whose "stage" it is: release_stage takes that release's rows from the
# table by the stage's name, so that the stage builds what the table says.
RELEASE_STAGE = re.compile(r"^stage_([\w-]+)\(\) \{ release_stage ([\w-]+); \}$", re.MULTILINE)


def ci_stages():
    """The stages that .ci/run lists, and those of them that build the rows
    of the release whose stage they are."""
    listed = subprocess.run(["bash", CI_RUN, "help"], capture_output=True, text=True, check=False)
    if listed.returncode != 0:
        raise SystemExit(f"bash .ci/run help, which lists its stages, failed:\n{listed.stdout}{listed.stderr}")
    stages = set(re.findall(r"^  ([\w-]+) ", listed.stdout, re.MULTILINE))
    release_stages = {stage for stage, asked in RELEASE_STAGE.findall(CI_RUN.read_text()) if asked == stage}
    return stages, release_stages


def stage_problems():
    """A release that rows have but no stage of .ci/run builds: its stage
    missing, not listed by .ci/run, or one that builds other things; two
    releases that share a stage, which builds one; a stage that builds the
    rows of a release that names no such stage."""
    problems = []
    stages, release_stages = ci_stages()
    with_rows = {release for row in ROWS for release in row.get("releases", [])} & set(RELEASES)
    for codename in sorted(with_rows):
        stage = RELEASES[codename].get("stage")
        if stage not in stages:
            problems.append(f"release {codename}: rows have it, but {stage!r} is not a stage of .ci/run that "
                            "builds and tests them (its \"stage\")")
        elif stage not in release_stages:
            problems.append(f"release {codename}: its stage {stage!r} of .ci/run does not build its rows, which a "
                            f"stage does as `stage_{stage}() {{ release_stage {stage}; }}`")
    by_stage = {}
    for codename, release in RELEASES.items():
        if release.get("stage") is not None:
            by_stage.setdefault(release["stage"], []).append(codename)
    for stage, sharing in by_stage.items():
        if len(sharing) > 1:
            problems.append(f"releases {' and '.join(sharing)} share the stage {stage!r}, which builds the rows of "
                            "one release: give each its own")
    for stage in sorted(release_stages - set(by_stage)):
        problems.append(f"the stage {stage} of .ci/run builds the rows of the release whose stage it is, but no "
                        "release of the table names it")
    return problems


# The columns by which a row is found and told apart, which are the same on
# every release.
RELEASE_FIXED_COLUMNS = {"debian", "multiarch", "releases"}


def rows_of_each_release():
    """Each row as each of its releases has it, for the checks of columns."""
    return [on_release(row, release) for row in ROWS for release in row.get("releases") or [None]]


def release_problems():
    """An "on_release" for a release the row lacks, or that changes a column
    the row is found or told apart by."""
    problems = []
    for row in ROWS:
        for release, override in row.get("on_release", {}).items():
            if release not in row.get("releases", []):
                problems.append(f"{row.get('debian')}: on_release gives {release}, which its releases lack")
            fixed = RELEASE_FIXED_COLUMNS.intersection(override)
            if fixed:
                problems.append(f"{row.get('debian')}: on_release changes {sorted(fixed)} for {release}, "
                                "which every release has alike")
    return problems


def preset_problems():
    """Configure presets that hold the game to the table though they ask for
    its linking or sandbox, or that ask nothing and do not."""
    presets = {preset["name"]: preset for preset in json.loads(PRESETS.read_text())["configurePresets"]}

    def cache_variables(name):
        preset = presets[name]
        inherited = preset.get("inherits", [])
        variables = {}
        for parent in reversed([inherited] if isinstance(inherited, str) else inherited):
            variables |= cache_variables(parent)
        return variables | preset.get("cacheVariables", {})

    problems = []
    for name, preset in presets.items():
        if preset.get("hidden"):
            continue
        variables = cache_variables(name)
        asks = [option for option in ("GUESSING_GAME_STATIC", "GUESSING_GAME_SANDBOX") if option in variables]
        holds = variables.get("GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS") == "ON"
        if holds == bool(asks):
            what = f"asks for {' and '.join(asks)}" if asks else "asks nothing of the architecture"
            problems.append(f"the preset {name} {what}, but GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS is "
                            f"{'ON' if holds else 'not ON'}")
    return problems


README_START = "<!-- Written from cmake/architectures.json by `python3 tools/architectures.py presets`. -->\n"
README_END = "<!-- End of what the table of architectures writes. -->\n"
README_LEGEND = (
    "*tested*: built, and its tests pass, natively or under qemu's user mode, but for those that its kernel "
    "test runs alone: the unit tests of a row with a kernel under an emulator, and every test of a row whose "
    "programs the build machine's kernel does not run; *confined*: its filter is seen to "
    "hold on a Debian kernel of its architecture and release, unless the cell names another, under qemu's "
    "system emulation with the clock past 2038; *played*: built with that release's compiler and C library, and "
    "its program tests pass under qemu's user mode (or natively); *static*: linked as a static PIE; —: not built "
    "there.\n"
)


def readme_cell(row, release):
    """What the README's table says of a row on a release."""
    if release not in row["releases"]:
        return "—"
    if tested_later(row, release):
        return ", ".join(["played"] + (["static"] if row["static"] else []))
    said = ["tested"]
    if row["sandbox"]:
        kernel_architecture = row["kernel"]["package"].rpartition(":")[2]
        kernel_release = row["kernel"]["release"] or release
        kernel = "the kernel" if kernel_architecture == row["debian"] else f"{kernel_architecture}'s kernel"
        if kernel_release != release:
            kernel += f" of {RELEASES[kernel_release]['name']}"
        said.append("confined" if kernel == "the kernel" else f"confined on {kernel}")
    if row["static"]:
        said.append("static")
    return ", ".join(said)


def readme_section():
    """The README's table of where the game is built, tested, confined and
    linked statically, by architecture and release, as the rows have it."""
    releases = [release for release in RELEASES if in_release(ROWS, release)]
    heading = [f"{RELEASES[release]['name']} ({release})" for release in releases]
    lines = [
        README_START,
        "| architecture | " + " | ".join(heading) + " |\n",
        "|---" * (len(releases) + 1) + "|\n",
    ]
    for row in ROWS:
        lines.append(f"| {row['debian']} | "
                     + " | ".join(readme_cell(on_release(row, release), release) for release in releases) + " |\n")
    return "".join(lines + ["\n", README_LEGEND, "\n", readme_stages(), README_END])


def readme_stages():
    """Which stage of CI builds each release's rows, as the table has it."""
    staged = staged_releases()
    each = [f"those of {RELEASES[release]['name']} in its `{RELEASES[release]['stage']}` stage" for release in staged]
    text = "CI builds and tests the rows of " + ", and ".join(each).removeprefix("those of ") + "."
    if len(staged) > 1:
        text += (f" A row of {RELEASES[staged[0]]['name']} that a later release has too is built and played on "
                 f"{RELEASES[staged[0]]['name']}, and its unit and kernel tests run on the later release.")
    return text + "\n"


def readme_text(text=None):
    """README.md, or TEXT in its place, with its section from the table as the table has it."""
    text = README.read_text() if text is None else text
    if README_START not in text or README_END not in text:
        raise SystemExit(f"README.md has lost the lines around the table of architectures: {README_START!r} and "
                         f"{README_END!r}")
    start, end = text.index(README_START), text.index(README_END) + len(README_END)
    return text[:start] + readme_section() + text[end:]


def failed(problems):
    """Prints the problems, if any; whether there were."""
    for problem in problems:
        print(problem)
    return bool(problems)


def main(arguments):
    command = arguments[0] if arguments else None
    if command == "presets" and len(arguments) == 1:
        if failed(table_problems()):
            return 1
        # Both texts before either file, so that an error leaves both as
        # they were; each file whole or not at all.
        texts = {PRESETS: presets_text(), README: readme_text()}
        for path, text in texts.items():
            written = path.with_name(path.name + ".new")
            written.write_text(text)
        for path in texts:
            os.replace(path.with_name(path.name + ".new"), path)
    elif command == "check" and len(arguments) == 1:
        if failed(table_problems()):
            return 1
        problems = preset_problems()
        for path, text in ((PRESETS, presets_text()), (README, readme_text())):
            if path.read_text() != text:
                problems.append(f"{path.name} disagrees with cmake/architectures.json: "
                                "run python3 tools/architectures.py presets")
        if failed(problems):
            return 1
        print("cmake/architectures.json is well formed, CMakePresets.json and README.md agree with it, and the "
              "presets that ask nothing of the architecture are held to it")
    elif command == "cross-presets" and len(arguments) in (1, 2):
        for row in in_release(CROSS_ROWS, arguments[1] if len(arguments) == 2 else machine_release()):
            print(row["debian"])
    elif command == "tested-later" and len(arguments) in (1, 2):
        for row in tested_later_rows(arguments[1] if len(arguments) == 2 else machine_release()):
            print(row["debian"])
    elif command == "stage-release" and len(arguments) == 2:
        releases = [release for release, fields in RELEASES.items() if fields.get("stage") == arguments[1]]
        if len(releases) != 1:
            print(f"cmake/architectures.json gives the stage {arguments[1]} to {' and '.join(releases) or 'no release'}"
                  ", not to one release", file=sys.stderr)
            return 1
        print(releases[0])
    elif command == "kernel-cross-preset" and len(arguments) in (1, 2):
        release = arguments[1] if len(arguments) == 2 else machine_release()
        with_kernel = [row["debian"] for row in in_release(CROSS_ROWS, release) if row["kernel"]]
        if not with_kernel:
            print(f"no cross preset of {release} has a kernel test", file=sys.stderr)
            return 1
        print(with_kernel[0])
    elif command == "setup" and len(arguments) in (2, 3):
        native = arguments[1]
        rows = in_release(ROWS, arguments[2] if len(arguments) == 3 else machine_release())
        foreign = [row for row in rows if row["debian"] != native]
        # Only multiarch packages need their architecture added.
        for row in foreign:
            if row["googletest"] == "installed" or row["runtime_libraries"] == "multiarch":
                print("architecture", row["debian"])
        packages = []
        for row in foreign:
            # A package's name has no underscore: x86_64's triplet is spelt x86-64 there.
            packages.append(f"g++-{row['triplet'].replace('_', '-')}")
            packages.append("googletest" if row["googletest"] == "sources" else f"libgtest-dev:{row['debian']}")
            # The tests run on the multiarch C++ library where the emulator
            # is not given the cross toolchain's, or where nothing emulates.
            if row["runtime_libraries"] == "multiarch":
                packages.append(f"libstdc++6:{row['debian']}")
        packages += [package for row in rows if row["kernel"] for package in row["kernel"]["qemu_packages"]]
        for package in dict.fromkeys(packages):
            print("package", package)
    elif command == "release-name" and len(arguments) in (1, 2):
        print(RELEASES[arguments[1] if len(arguments) == 2 else machine_release()]["name"])
    elif command == "emulator" and len(arguments) == 2:
        (row,) = [row for row in ROWS if row["debian"] == arguments[1]]
        if row["emulator"]:
            print(row["emulator"])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
