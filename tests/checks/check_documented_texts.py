#!/usr/bin/env python3
"""Holds every sentence of the README and the manual that quotes the game's
output to the tests' copy of the dialogue: each sentence below, with the
texts it quotes filled in, must stand in its document, and no text may
stand outside those sentences and the example games, which
program.DocumentedGames plays: a sentence that quotes the game is seen, and
must be added here.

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
        "which stays open after `{over}`, saying so, until you press Enter.",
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


# The example games: the README's code blocks, the manual's unfilled ones.
EXAMPLES = re.compile(r"^```$.*?^```$|^\.nf$.*?^\.fi$", re.MULTILINE | re.DOTALL)


def single_spaced(text):
    return re.sub(r"\s+", " ", text)


def quotes_left(prose, texts):
    """The texts that `prose` still quotes; the count line with any number,
    whose parts alone are words of any sentence."""
    whole_texts = [re.escape(text) for name, text in texts.items() if not name.startswith("count_")]
    count_line = re.escape(texts["count_opening"]) + r"\d+" + re.escape(texts["count_closing"])
    return re.findall("|".join(whole_texts + [count_line]), prose)


def main():
    source_tree = pathlib.Path(sys.argv[1])
    texts = json.loads((source_tree / "tests" / "data" / "dialogue.json").read_text())["texts"]
    quoted = {name: text.removesuffix("\n") for name, text in texts.items()}
    faults = []
    for document, sentences in QUOTING_SENTENCES.items():
        prose = single_spaced(EXAMPLES.sub("", (source_tree / document).read_text()))
        for sentence in sentences:
            expected = single_spaced(sentence.format(**quoted))
            if expected not in prose:
                faults.append(f"{document} lacks: {expected}")
            prose = prose.replace(expected, "")
        faults += [f"{document} quotes {quote!r} in a sentence not listed here" for quote in quotes_left(prose, quoted)]
    for fault in faults:
        print(fault)
    print(f"{sum(map(len, QUOTING_SENTENCES.values()))} quoting sentences checked: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
