#!/usr/bin/env python3
"""Writes what a package holds, in the form that its reviewed files under
tests/expected/package/ have: contents.txt, each file's mode, owner and path
(a link's target too), without sizes and dates; fields.txt, its control
fields without Installed-Size and without the versions of what it depends
on, which the release's libraries give.

Usage: package_listing.py DEB DIRECTORY
"""

import pathlib
import re
import subprocess
import sys

# The fields that name packages with the versions they need.
RELATIONS = ("Depends", "Pre-Depends", "Recommends", "Suggests", "Breaks", "Conflicts")


def dpkg_deb(*arguments):
    return subprocess.run(["dpkg-deb", *arguments], check=True, capture_output=True, text=True).stdout


def contents(deb):
    lines = []
    for line in dpkg_deb("--contents", deb).splitlines():
        mode, owner, _size, _date, _time, path = line.split(maxsplit=5)
        lines.append(f"{mode} {owner} {path}\n")
    return "".join(lines)


def fields(deb):
    lines = []
    for line in dpkg_deb("--field", deb).splitlines(keepends=True):
        name = line.split(":", 1)[0]
        if name == "Installed-Size":
            continue
        if name in RELATIONS:
            line = re.sub(r" \([^)]*\)", "", line)
        lines.append(line)
    return "".join(lines)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    deb, directory = sys.argv[1], pathlib.Path(sys.argv[2])
    directory.mkdir(parents=True, exist_ok=True)
    (directory / "contents.txt").write_text(contents(deb))
    (directory / "fields.txt").write_text(fields(deb))


if __name__ == "__main__":
    main()
