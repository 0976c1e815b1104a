#!/usr/bin/env python3
"""Holds every sentence of the README and the manual that quotes the game's
output to the tests' copy of the dialogue: each sentence below, with the
texts it quotes filled in, must stand in its document. The example games
are played by program.DocumentedGames.

Usage: check_documented_texts.py SOURCE_TREE

A sentence is matched with its runs of white space taken for one space, as
its words may wrap anywhere; a text is quoted without its line's end."""

import json
import pathlib
import re
import sys

# Each document, and its sentences that quote a text, by the text's name.
QUOTING_SENTENCES = {
    "README.md": [
        "Every game ends with `{over}` and exit status 0.",
        "ends the game with `{over}`.",
        "it exits with status 1 and the message `{cannot_write}`.",
    ],
    "doc/guessing-game.6.in": [
        '.RB \\(lq "{prompt}" \\(rq .',
        "the game writes \\fB{win}\\fP and ends.",
        'costs one turn: the game writes .BR "{again}" , tells how many',
        '.RB \\(lq "{question}" \\(rq .',
        "writes \\fB{over}\\fP as its last line",
        'the message .RB \\(lq "{cannot_write}" \\(rq .',
    ],
}


def single_spaced(text):
    return re.sub(r"\s+", " ", text)


def main():
    source_tree = pathlib.Path(sys.argv[1])
    texts = json.loads((source_tree / "tests" / "dialogue.json").read_text())["texts"]
    quoted = {name: text.removesuffix("\n") for name, text in texts.items()}
    faults = []
    for document, sentences in QUOTING_SENTENCES.items():
        prose = single_spaced((source_tree / document).read_text())
        for sentence in sentences:
            expected = single_spaced(sentence.format(**quoted))
            if expected not in prose:
                faults.append(f"{document} lacks: {expected}")
    for fault in faults:
        print(fault)
    print(f"{sum(map(len, QUOTING_SENTENCES.values()))} quoting sentences: {len(faults)} not in their documents")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
