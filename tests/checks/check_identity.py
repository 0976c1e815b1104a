#!/usr/bin/env python3
"""Holds the files that cannot take the project's identity from
identity.json, as the desktop's files do through CMake, to what it says.

usage: check_identity.py SOURCE_DIR

debian/control's Maintainer and Homepage, debian/copyright's
Upstream-Contact and the holder of its copyright, the latest entry of
debian/changelog, which the maintainer signs, the holder in LICENSE, and
the README's name of the installed entry, which is the component id.
"""

import json
import pathlib
import re
import sys


def field(text, name):
    found = re.search(rf"^{re.escape(name)}: *(.*)$", text, re.MULTILINE)
    return found[1].strip() if found else None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = pathlib.Path(sys.argv[1])

    def read(name):
        return (source / name).read_text(encoding="utf-8")

    identity = json.loads(read("identity.json"))
    maintainer = identity["maintainer"]
    developer = identity["developer"]["name"]
    control = read("debian/control")
    copyright_file = read("debian/copyright")
    changelog_signer = re.search(r"^ -- (.*?)  ", read("debian/changelog"), re.MULTILINE)
    license_holder = re.search(r"^Copyright \(c\) \d{4}(?:-\d{4})? (.*)$", read("LICENSE"), re.MULTILINE)
    copyright_holder = re.search(r"^Copyright: \d{4}(?:-\d{4})? (.*)$", copyright_file, re.MULTILINE)
    shown = {
        "debian/control's Maintainer": (field(control, "Maintainer"), maintainer),
        "debian/control's Homepage": (field(control, "Homepage"), identity["homepage"]),
        "debian/copyright's Upstream-Contact": (field(copyright_file, "Upstream-Contact"), maintainer),
        "debian/copyright's holder": (copyright_holder and copyright_holder[1], developer),
        "the signer of debian/changelog's latest entry": (changelog_signer and changelog_signer[1], maintainer),
        "LICENSE's holder": (license_holder and license_holder[1], developer),
    }
    faults = [f"{what} is {found!r}, not {wanted!r} as identity.json has it"
              for what, (found, wanted) in shown.items() if found != wanted]
    entry = f"applications/{identity['component_id']}.desktop"
    if f"`{entry}`" not in read("README.md"):
        faults.append(f"the README does not name the installed entry `{entry}`")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"debian/, LICENSE and the README agree with identity.json: {identity}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
