#!/usr/bin/env python3
"""Checks the installed desktop entry and AppStream metadata with the
validators that desktops and software centres trust; what the files say
is compared with their reviewed forms by the install test.

usage: check_desktop_files.py entry ENTRY
       check_desktop_files.py metainfo METAINFO

entry: desktop-file-validate must pass the entry without a word.
metainfo: appstreamcli validate --pedantic --no-net must pass the metadata
with no error, warning or pedantic hint, and with no note but those the
table below explains.

Exits 77, saying why, where the validator is not installed.
"""

import re
import shutil
import subprocess
import sys

SKIPPED_STATUS = 77

# The notes that appstreamcli may leave, and why each is right as it is.
EXPLAINED_NOTES = {
    "unknown-tag developer": "<developer> is AppStream 1.0's tag for the developer, which replaces <developer_name>; "
    "the appstream of Debian 12 (0.16) does not know it yet, Debian 13's does",
}

NOTE = re.compile(r"^([EWIP]): \S+?:(?:\d+:)? (\S+)(?: (.*))?$")


def validator(name, package):
    path = shutil.which(name)
    if not path:
        print(f"skipped: {name} ({package}) is not installed", file=sys.stderr)
        sys.exit(SKIPPED_STATUS)
    return path


def check_entry(entry):
    result = subprocess.run([validator("desktop-file-validate", "desktop-file-utils"), entry], capture_output=True,
                            text=True)
    report = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or report:
        return [f"desktop-file-validate (status {result.returncode}): {report}"]
    print(f"{entry}: desktop-file-validate has nothing to say")
    return []


def check_metainfo(metainfo):
    faults = []
    result = subprocess.run(
        [validator("appstreamcli", "appstream"), "validate", "--pedantic", "--no-net", "--explain", metainfo],
        capture_output=True, text=True)
    print(result.stdout, end="")
    if result.returncode != 0:
        faults.append(f"appstreamcli failed (status {result.returncode}): {result.stderr}")
    for line in result.stdout.splitlines():
        note = NOTE.match(line)
        if not note:
            continue
        severity, tag, detail = note.groups()
        key = f"{tag} {detail}" if detail else tag
        if severity == "I" and key in EXPLAINED_NOTES:
            print(f"  left as it is: {EXPLAINED_NOTES[key]}")
        else:
            faults.append(f"appstreamcli: {line}")
    return faults


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "entry":
        faults = check_entry(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "metainfo":
        faults = check_metainfo(sys.argv[2])
    else:
        sys.exit(__doc__)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
