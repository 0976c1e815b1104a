#!/usr/bin/env python3
"""Rewrites the reviewed files under tests/expected/ from what this
machine's builds make, for its Debian release and the later ones CI builds
the package for: it runs the stages of CI that build the presets (default,
clang, sanitize and cross, each preset as CI configures it, and trixie,
Debian 13's in a clean root) and those that build the package by sbuild in
a clean Debian 13 and unstable, with GUESSING_GAME_UPDATE_EXPECTED=1, so
that every test labelled `expected` writes its file. Then it writes the
listings of the cross presets that CI builds here only without their unit
tests, from a build of each, and builds the package with its tests by
dpkg-buildpackage, in a copy of the working tree, to write back the listing
of the package build's tests and the package's files and control fields.
Review the diff of tests/expected/ after. The stages in clean roots build a
clone of what is committed: commit the change first.

Usage: update_expected.py [--without-package] [STAGE...]   (the stages: all of those above)
"""

import glob
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import architectures

SOURCE = architectures.SOURCE
# The native presets' stages, then each release's, which build its rows.
PRESET_STAGES = ["default", "clang", "sanitize"] + [
    release["stage"] for release in architectures.RELEASES.values() if "stage" in release
]
# Run after those: a release's stage rewrites the release's listings whole,
# from its clone of what is committed.
PACKAGE_STAGES = ["package-trixie", "package-sid"]
STAGES = PRESET_STAGES + PACKAGE_STAGES


def copy_of_the_tree(directory):
    """The working tree's files, committed or not, but for those git ignores."""
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"], cwd=SOURCE,
                            check=True, capture_output=True, text=True).stdout
    for name in filter(None, listed.split("\0")):
        if (SOURCE / name).is_file():
            (directory / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(SOURCE / name, directory / name, follow_symlinks=False)


def update_package(environment):
    with tempfile.TemporaryDirectory() as scratch:
        tree = pathlib.Path(scratch) / "guessing-game"
        copy_of_the_tree(tree)
        subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree, env=environment, check=True)
        listing = pathlib.Path("tests", "expected", "registered", architectures.machine_release(), "package.txt")
        (SOURCE / listing).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(tree / listing, SOURCE / listing)
        print(f"updated {listing}")
        (deb,) = glob.glob(f"{scratch}/guessing-game_*.deb")
        subprocess.run([sys.executable, str(SOURCE / "tools" / "package_listing.py"), deb,
                        str(SOURCE / "tests" / "expected" / "package")], check=True)
        print("updated tests/expected/package")


def update_whole_cross_presets(environment):
    """The presets whose rows a later release's stage tests whole, which the
    cross stage builds here only without their unit tests: built whole, as
    by hand, each writes its own listing."""
    for row in architectures.tested_later_rows(architectures.machine_release()):
        preset = row["debian"]
        for command in (["cmake", "--preset", preset], ["cmake", "--build", "--preset", preset],
                        ["ctest", "--test-dir", f"build/{preset}", "-R", r"^tests\.registered$"]):
            subprocess.run(command, cwd=SOURCE, env=environment, check=True)


def main(arguments):
    with_package = "--without-package" not in arguments
    stages = [stage for stage in arguments if stage != "--without-package"] or STAGES
    if any(stage not in STAGES for stage in stages):
        print(__doc__, file=sys.stderr)
        return 2
    environment = os.environ | {"GUESSING_GAME_UPDATE_EXPECTED": "1"}
    for group in (PRESET_STAGES, PACKAGE_STAGES):
        chosen = [stage for stage in stages if stage in group]
        if chosen:
            subprocess.run(["bash", ".ci/run", *chosen], cwd=SOURCE, env=environment, check=True)
    if "cross" in stages:
        update_whole_cross_presets(environment)
    if with_package:
        update_package(environment)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
