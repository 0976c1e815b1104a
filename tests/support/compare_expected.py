#!/usr/bin/env python3
"""Compares what the build made with its reviewed form under tests/expected/,
as LLVM's tests compare a tool's output with the lines they expect: any
difference fails, shown as a diff. A directory is compared file by file, and
a file on one side only is a difference too.

With GUESSING_GAME_UPDATE_EXPECTED=1 in the environment the reviewed form is
written from what was made instead, and passes, so that a change meant is
read in review as the diff of tests/expected/:

    GUESSING_GAME_UPDATE_EXPECTED=1 ctest --test-dir build/PRESET -L expected

Usage: compare_expected.py EXPECTED MADE   (each a file, or each a directory)
       compare_expected.py EXPECTED --output-of COMMAND...   (what the command prints, which must succeed)
"""

import difflib
import os
import pathlib
import shutil
import subprocess
import sys

UPDATE = "GUESSING_GAME_UPDATE_EXPECTED"
UPDATE_COMMAND = f"{UPDATE}=1 ctest --test-dir BUILD -L expected"


def updating():
    return os.environ.get(UPDATE) == "1"


def files_under(directory):
    return {path.relative_to(directory) for path in directory.rglob("*") if path.is_file()}


def text_faults(expected, made_text, made_name):
    """The diff of `made_text` against the reviewed file `expected`, empty where they agree."""
    if not expected.is_file():
        return [f"{expected} is missing: the build made {made_name}\n"]
    reviewed = expected.read_text(encoding="utf-8")
    if reviewed == made_text:
        return []
    return list(
        difflib.unified_diff(
            reviewed.splitlines(keepends=True), made_text.splitlines(keepends=True), str(expected), made_name
        )
    )


def reported(faults, made, expected):
    """0 where there are no faults, else 1, with the faults printed."""
    if not faults:
        print(f"{made} is as {expected} has it")
        return 0
    sys.stdout.writelines(faults)
    print(f"\n{made} differs from {expected}: if that is meant, run {UPDATE_COMMAND} and review the diff")
    return 1


def compare_text(expected, made_text, made_name="what the build made"):
    """0 where the reviewed file holds `made_text` (or was just updated to), else 1, with the diff printed."""
    expected = pathlib.Path(expected)
    if updating():
        if not expected.is_file() or expected.read_text(encoding="utf-8") != made_text:
            expected.parent.mkdir(parents=True, exist_ok=True)
            expected.write_text(made_text, encoding="utf-8")
            print(f"updated {expected}")
        return 0
    return reported(text_faults(expected, made_text, made_name), made_name, expected)


def compare_directory(expected, made):
    expected, made = pathlib.Path(expected), pathlib.Path(made)
    if not made.is_dir():
        print(f"{made} is not a directory the build made")
        return 1
    if updating():
        if expected.exists():
            shutil.rmtree(expected)
        shutil.copytree(made, expected)
        print(f"updated {expected}")
        return 0
    reviewed = files_under(expected) if expected.is_dir() else set()
    made_files = files_under(made)
    faults = []
    for name in sorted(reviewed | made_files):
        if name not in made_files:
            faults.append(f"{expected / name} is reviewed, but the build made no {made / name}\n")
            continue
        made_file = made / name
        faults += text_faults(expected / name, made_file.read_text(encoding="utf-8"), str(made_file))
    return reported(faults, made, expected)


def compare_output(expected, command):
    ran = subprocess.run(command, capture_output=True, text=True, check=False)
    if ran.returncode != 0:
        print(ran.stdout + ran.stderr + f"{' '.join(command)} failed with status {ran.returncode}")
        return 1
    return compare_text(expected, ran.stdout, f"the output of {' '.join(command)}")


def main():
    if len(sys.argv) > 3 and sys.argv[2] == "--output-of":
        return compare_output(pathlib.Path(sys.argv[1]), sys.argv[3:])
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    expected, made = map(pathlib.Path, sys.argv[1:])
    if made.is_dir():
        return compare_directory(expected, made)
    if not made.is_file():
        print(f"the build made no {made}")
        return 1
    return compare_text(expected, made.read_text(encoding="utf-8"), str(made))


if __name__ == "__main__":
    sys.exit(main())
