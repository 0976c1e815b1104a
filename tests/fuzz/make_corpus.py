#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus from tests/fuzz/seeds.json into a
directory, one file a seed, its numbers filled in from the range of the
tests' copy of the dialogue.

Usage: make_corpus.py DIRECTORY
"""

import json
import pathlib
import shutil
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import dialogue_copy

SEEDS_FILE = pathlib.Path(__file__).resolve().with_name("seeds.json")


def seed_bytes(place, text):
    """The seed's bytes: the fuzzer's first byte picks the secret by its place
    from the lowest number, the rest is typed."""
    if not 0 <= place < len(dialogue_copy.NUMBERS):
        raise ValueError(f"{SEEDS_FILE}: the secret's place {place} is outside the range of {dialogue_copy.COPY_FILE}")
    secret = dialogue_copy.NUMBERS[place]
    return bytes([place]) + dialogue_copy.typed(text, secret, SEEDS_FILE).encode("latin-1")


def main():
    directory = pathlib.Path(sys.argv[1])
    try:
        seeds = {name: seed_bytes(*seed) for name, seed in json.loads(SEEDS_FILE.read_text())["seeds"].items()}
    except ValueError as error:
        sys.exit(str(error))
    # A seed dropped from the file leaves the corpus too.
    shutil.rmtree(directory, ignore_errors=True)
    directory.mkdir(parents=True)
    for name, data in seeds.items():
        (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()
