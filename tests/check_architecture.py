#!/usr/bin/env python3
"""Checks that the built game has what its architecture must give it: the
sandbox, and a static link where Debian's C library has the start file of a
static PIE. The architecture is read from the game's own ELF header, so that
a build that quietly lost either fails, whatever its configure concluded.

Usage: check_architecture.py [--linking-asked=static|dynamic] [--sandbox-asked=on|off] GAME

The two options say what the one who configured asked for instead of the
architecture's default, as the sanitize preset does (dynamic and without the
sandbox, which the sanitizers' runtime would break) and Debian's package
(dynamic); the game must then be as asked.
"""

import argparse
import collections
import struct
import subprocess
import sys

Expected = collections.namedtuple("Expected", "sandbox static")

# What each of Debian's architectures must have, by its Debian name.
ARCHITECTURES = {
    "amd64": Expected(sandbox=True, static=True),
    "arm64": Expected(sandbox=True, static=True),
    "i386": Expected(sandbox=True, static=True),
    "armhf": Expected(sandbox=True, static=False),
    "armel": Expected(sandbox=True, static=False),
    "mips64el": Expected(sandbox=True, static=False),
    "mipsel": Expected(sandbox=True, static=False),
    "ppc64el": Expected(sandbox=True, static=False),
    "s390x": Expected(sandbox=True, static=False),
}

ELF_CLASS_64 = 2
ELF_LITTLE_ENDIAN = 1
EF_ARM_ABI_FLOAT_HARD = 0x400
EF_MIPS_ABI2 = 0x20  # n32


def debian_architecture(path):
    """The Debian architecture an executable is built for, from its ELF
    header; None for one this table does not know."""
    with open(path, "rb") as executable:
        header = executable.read(64)
    if header[:4] != b"\x7fELF":
        return None
    is_64 = header[4] == ELF_CLASS_64
    order = "<" if header[5] == ELF_LITTLE_ENDIAN else ">"
    (machine,) = struct.unpack_from(order + "H", header, 18)
    (flags,) = struct.unpack_from(order + "I", header, 48 if is_64 else 36)
    little = order == "<"
    by_machine = {
        62: "amd64" if is_64 else None,  # ELFCLASS32 would be x32
        3: "i386",
        183: "arm64" if is_64 and little else None,
        40: ("armhf" if flags & EF_ARM_ABI_FLOAT_HARD else "armel") if little else None,
        8: ("mips64el" if is_64 else "mipsel" if not flags & EF_MIPS_ABI2 else None) if little else None,
        21: "ppc64el" if is_64 and little else None,
        22: "s390x" if is_64 else None,
    }
    return by_machine.get(machine)


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], capture_output=True, text=True, check=True).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linking-asked", choices=("static", "dynamic"))
    parser.add_argument("--sandbox-asked", choices=("on", "off"))
    parser.add_argument("game")
    options = parser.parse_args()

    architecture = debian_architecture(options.game)
    if architecture not in ARCHITECTURES:
        print(f"{options.game}: built for an architecture the table does not know ({architecture}): add it")
        return 1
    expected = ARCHITECTURES[architecture]
    problems = []

    if options.sandbox_asked:
        sandbox = options.sandbox_asked == "on"
    else:
        sandbox = expected.sandbox
    confined = "enterStdioSandbox" in readelf("--symbols", options.game)
    if confined != sandbox:
        problems.append(f"the game is {'confined' if confined else 'unconfined'}, but on {architecture} it must be "
                        f"{'confined' if sandbox else 'unconfined'}" + (" as asked" if options.sandbox_asked else ""))

    if options.linking_asked:
        static = options.linking_asked == "static"
    else:
        static = expected.static
    linked_statically = "INTERP" not in readelf("--program-headers", options.game)
    if linked_statically != static:
        problems.append(f"the game is linked {'statically' if linked_statically else 'dynamically'}, but on "
                        f"{architecture} it must be linked {'statically' if static else 'dynamically'}"
                        + (" as asked" if options.linking_asked else ""))

    for problem in problems:
        print(f"{options.game}: {problem}")
    if not problems:
        print(f"{options.game}: {architecture}, {'static' if linked_statically else 'dynamic'}, "
              f"{'confined' if confined else 'unconfined'}, as it must be")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
