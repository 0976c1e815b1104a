#!/usr/bin/env python3
"""Configures the project afresh, with a copy of the table of architectures
whose target row may be flipped against what the toolchain can do, and
checks who decides the linking and the sandbox: an option given on the
command line, whatever the table says, unless the build cannot do it; else
the toolchain's check, with a warning that names the row to mend, which is
an error where the build is held to the table.

Usage: check_configure_precedence.py --cmake=CMAKE --generator=NAME --compiler=CXX --source=DIRECTORY
                                     --scratch=DIRECTORY --table=JSON --architecture=NAME CASE
       check_configure_precedence.py --list

The target's row must agree with the toolchain, as it does in a build that
passes under GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS. The game of a case
that configures is built and checked by check_architecture.py.
"""

import argparse
import dataclasses
import json
import pathlib
import re
import shutil
import subprocess
import sys

HELD_TO_THE_TABLE = "-DGUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS=ON"
# The check each fresh configure's game is held to, as the build holds its own.
ARCHITECTURE_CHECK = pathlib.Path(__file__).resolve().parents[1] / "artifacts" / "check_architecture.py"


@dataclasses.dataclass
class Case:
    # The column of the target's row to flip in the copy of the table, if any.
    flipped: str | None
    options: list[str]
    configures: bool
    # What configure must say; {row} is the target's Debian name.
    says: str
    # The game's columns that differ from the row's, as the build must make it.
    built: dict[str, bool] = dataclasses.field(default_factory=dict)
    warns: bool = False


def row_flipped_against_its_check(column):
    return {
        f"row_{column}_against_its_check_warns": Case(
            column, [], True, rf"CMake Warning.*The row of {{row}} in .* gives {column} ", warns=True),
        f"row_{column}_against_its_check_fails_held_to_the_table": Case(
            column, [HELD_TO_THE_TABLE], False, rf"CMake Error.*The row of {{row}} in .* gives {column} "),
    }


def asked_against_the_row(column, option):
    return Case(None, [f"-DGUESSING_GAME_{option}=OFF", HELD_TO_THE_TABLE], True, "", built={column: False})


CASES = {
    **row_flipped_against_its_check("static"),
    **row_flipped_against_its_check("sandbox"),
    "asked_dynamic_over_the_row": asked_against_the_row("static", "STATIC"),
    "asked_unconfined_over_the_row": asked_against_the_row("sandbox", "SANDBOX"),
    # A toolchain without rcrt1.o, or a sandbox that does not know the
    # interface, as their checks' cached results have it.
    "asked_static_without_its_start_file": Case(
        None, ["-DGUESSING_GAME_CAN_LINK_STATIC_PIE=OFF", "-DGUESSING_GAME_STATIC=ON"], False,
        r"CMake Error.*GUESSING_GAME_STATIC is ON, but the toolchain cannot link a static PIE: .*rcrt1\.o"),
    "asked_sandbox_for_an_unknown_interface": Case(
        None, ["-DGUESSING_GAME_SANDBOX_ARCHITECTURE_KNOWN=OFF", "-DGUESSING_GAME_SANDBOX=ON"], False,
        r"CMake Error.*GUESSING_GAME_SANDBOX is ON, but the sandbox does not know the system-call interface"),
}


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    return done.returncode, done.stdout + done.stderr


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(CASES))
        return 0
    parser = argparse.ArgumentParser()
    for option in ("cmake", "generator", "compiler", "source", "scratch", "table", "architecture"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("case", choices=CASES)
    options = parser.parse_args()
    case = CASES[options.case]

    scratch = pathlib.Path(options.scratch) / options.case
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    table = json.loads(pathlib.Path(options.table).read_text())
    row = next(row for row in table["architectures"] if row["debian"] == options.architecture)
    expected = {column: row[column] for column in ("static", "sandbox")}
    if case.flipped:
        row[case.flipped] = not row[case.flipped]
    table_copy = scratch / "architectures.json"
    table_copy.write_text(json.dumps(table, indent=2))

    build = scratch / "build"
    status, output = run([options.cmake, "-S", options.source, "-B", str(build), "-G", options.generator,
                          f"-DCMAKE_CXX_COMPILER={options.compiler}",
                          f"-DGUESSING_GAME_ARCHITECTURE_TABLE={table_copy}", *case.options])
    print(output)
    problems = []
    if (status == 0) != case.configures:
        problems.append(f"configure {'failed' if status else 'passed'} (status {status})")
    says = case.says.format(row=re.escape(options.architecture))
    # CMake wraps its messages: the words are looked for in one line.
    if says and not re.search(says, " ".join(output.split()), re.S):
        problems.append(f"configure did not say '{says}'")
    if not case.warns and "CMake Warning" in output:
        problems.append("configure warned")
    if status == 0 and case.configures:
        built, build_output = run([options.cmake, "--build", str(build), "--target", "guessing-game"])
        if built != 0:
            print(build_output)
            problems.append("the game did not build")
        else:
            expected |= case.built
            status, check_output = run([
                sys.executable, str(ARCHITECTURE_CHECK),
                f"--table={table_copy}", f"--architecture={options.architecture}",
                *(f"--{column}={'ON' if value else 'OFF'}" for column, value in expected.items()),
                str(build / "guessing-game")])
            print(check_output)
            if status != 0:
                problems.append("the game is not as it must be")
    for problem in problems:
        print(f"{options.case}: {problem}")
    if not problems:
        shutil.rmtree(scratch)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
