#!/usr/bin/env python3
"""Checks that the built game is what configure decided, for the
architecture configure found in the table of architectures: confined by
the sandbox or not, linked statically or not. The architecture is read from
the game's own ELF header, so that a game built for another row fails.

Usage: check_architecture.py --table=JSON --architecture=NAME --static=ON|OFF --sandbox=ON|OFF
                             [--as-the-table-says] GAME

NAME is the Debian architecture configure took the target for; --static
and --sandbox are what it decided. --as-the-table-says is for a build that
asked nothing of the architecture, as the presets but sanitize: its game
must also be as the table's row says for the machine's Debian release,
whatever configure decided.
"""

import argparse
import json
import pathlib
import struct
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
from architectures import machine_release, on_release

ELF_CLASS_64 = 2
ELF_LITTLE_ENDIAN = 1


def debian_architecture(path, rows):
    """The Debian architecture an executable is built for: the row whose
    ELF header fields its header has; None for one the table does not know."""
    with open(path, "rb") as executable:
        header = executable.read(64)
    if header[:4] != b"\x7fELF":
        return None
    is_64 = header[4] == ELF_CLASS_64
    order = "<" if header[5] == ELF_LITTLE_ENDIAN else ">"
    (machine,) = struct.unpack_from(order + "H", header, 18)
    (flags,) = struct.unpack_from(order + "I", header, 48 if is_64 else 36)
    found = {
        "class": 64 if is_64 else 32,
        "byte_order": "little" if order == "<" else "big",
        "machine": machine,
    }
    for name, row in rows.items():
        elf = row["elf"]
        if all(elf[field] == value for field, value in found.items()) and flags & elf["flags_mask"] == elf["flags"]:
            return name
    return None


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], capture_output=True, text=True, check=True).stdout


def on_off(value):
    return value.upper() in ("ON", "TRUE", "1", "YES")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--architecture", required=True)
    parser.add_argument("--static", type=on_off, required=True)
    parser.add_argument("--sandbox", type=on_off, required=True)
    parser.add_argument("--as-the-table-says", action="store_true")
    parser.add_argument("game")
    options = parser.parse_args()
    game = options.game

    with open(options.table) as table:
        rows = {row["debian"]: row for row in json.load(table)["architectures"]}
    architecture = debian_architecture(game, rows)
    if architecture not in rows:
        print(f"{game}: built for an architecture the table of architectures does not know ({architecture}): "
              "add its row, and its ELF header to this check")
        return 1
    if architecture != options.architecture:
        print(f"{game}: built for {architecture}, but configure took the target for "
              f"{options.architecture or 'one the table does not know'}")
        return 1

    built = {
        "sandbox": "enterStdioSandbox" in readelf("--symbols", game),
        "static": "INTERP" not in readelf("--program-headers", game),
    }
    wanted = {"configure decided": {"sandbox": options.sandbox, "static": options.static}}
    if options.as_the_table_says:
        row = on_release(rows[architecture], machine_release())
        wanted["the table says"] = {column: row[column] for column in built}
    words = {"sandbox": ("unconfined", "confined"), "static": ("linked dynamically", "linked statically")}
    problems = [
        f"{game}: the game is {words[column][built[column]]}, but {who} it must be {words[column][value]} "
        f"on {architecture}"
        for who, values in wanted.items() for column, value in values.items() if built[column] != value
    ]
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{game}: {architecture}, {words['static'][built['static']]}, {words['sandbox'][built['sandbox']]}, "
              f"as {' and '.join(wanted)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
