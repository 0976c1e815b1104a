#!/usr/bin/env python3
"""Checks the built manual page's .TH line against debian/changelog.

usage: check_manual_header.py PAGE CHANGELOG

The page must carry the upstream version of the changelog's latest entry and
the day, in UTC, of that entry's date. The changelog is read with
dpkg-parsechangelog where it is installed, else by this script's own reading
of its first line and first trailer line.
"""

import datetime
import email.utils
import re
import shlex
import shutil
import subprocess
import sys


def latest_entry(changelog):
    """The latest entry's version and time, in seconds since the epoch."""
    if shutil.which("dpkg-parsechangelog"):

        def field(name):
            return subprocess.run(
                ["dpkg-parsechangelog", "-l", changelog, "-S", name],
                check=True,
                capture_output=True,
                text=True,
            ).stdout.strip()

        return field("Version"), int(field("Timestamp"))
    with open(changelog, encoding="utf-8") as lines:
        text = lines.read()
    version = re.match(r"\S+ \(([^)]+)\)", text)
    trailer = re.search(r"^ -- .*>  (.+)$", text, re.MULTILINE)
    if not version or not trailer:
        sys.exit(f"{changelog}: no version on its first line or no trailer line")
    return version[1], int(email.utils.parsedate_to_datetime(trailer[1]).timestamp())


def main():
    page, changelog = sys.argv[1:]
    version, timestamp = latest_entry(changelog)
    # Without the epoch and the Debian revision.
    upstream = re.sub(r"-[^-]*$", "", re.sub(r"^[0-9]+:", "", version))
    date = datetime.datetime.fromtimestamp(timestamp, datetime.timezone.utc).strftime("%Y-%m-%d")
    expected = [".TH", "GUESSING-GAME", "6", date, f"guessing-game {upstream}", "Games"]
    with open(page, encoding="utf-8") as lines:
        header = next((line for line in lines if line.startswith(".TH")), "")
    if shlex.split(header) != expected:
        sys.exit(f"{page}: {header.strip()!r}, expected {shlex.join(expected)!r}")
    print(f"{page}: {header.strip()}")


if __name__ == "__main__":
    main()
