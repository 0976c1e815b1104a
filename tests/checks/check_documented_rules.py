#!/usr/bin/env python3
"""Holds what the documents below say of the game's rules to the tests'
copy of them: every range of numbers they state ("from 0 to 3", "between 0
and 3", "below 0 or above 3") must be the copy's lowest and highest number,
and every count of wrong guesses ("three wrong guesses", "in three tries",
"may still make: three", "the third one included", "the third wrong
guess") the copy's, in digits, in words or as an ordinal. A document must
state at least one rule in a form this check reads, so that one reworded
past it is seen. The templates that the build fills from the copy
(cmake/GameRules.cmake) must state the rules by their placeholders alone,
which stand for the copy's values here.

Usage: check_documented_rules.py SOURCE_TREE

The example games are the program suites' to play (program.DocumentedGames)."""

import json
import pathlib
import re
import sys

DOCUMENTS = [
    "README.md",
    "doc/guessing-game.6.in",
    "debian/control",
    "CMakeLists.txt",
]
TEMPLATES = [
    "desktop/entry.desktop.in",
    "desktop/metainfo.xml.in",
]
PLACEHOLDERS = {
    "@GUESSING_GAME_LOWEST_NUMBER@": "lowest_number",
    "@GUESSING_GAME_HIGHEST_NUMBER@": "highest_number",
    "@GUESSING_GAME_WRONG_GUESSES@": "wrong_guesses",
}

NUMBER = r"(-?\d+)"
RANGES = [
    re.compile(rf"\b(?:from|outside|between) {NUMBER} (?:to|and) {NUMBER}\b"),
    re.compile(rf"\bbelow {NUMBER} or above {NUMBER}\b"),
]
WORD = r"([a-z]+|\d+)"
COUNTS = [
    re.compile(rf"\b{WORD} (?:wrong guesses|tries|turns)\b"),
    re.compile(rf"\bmay still make: {WORD}\b"),
    re.compile(rf"\bthe {WORD} one included\b"),
    re.compile(rf"\bthe {WORD} wrong guess\b"),
]

WORDS = "zero one two three four five six seven eight nine ten eleven twelve".split()
ORDINALS = "zeroth first second third fourth fifth sixth seventh eighth ninth tenth eleventh twelfth".split()

# The example games: the README's code blocks, the manual's unfilled ones.
EXAMPLES = re.compile(r"^```$.*?^```$|^\.nf$.*?^\.fi$", re.MULTILINE | re.DOTALL)


def count_of(word):
    """The number a word of a count stands for, or None for one that is no number ("many", "no")."""
    if word.isdigit():
        return int(word)
    for names in (WORDS, ORDINALS):
        if word in names:
            return names.index(word)
    return None


def literal_rules_of(template, prose):
    """A fault for each rule that a template states in digits or words rather than by its placeholder."""
    return [
        f"{template} says {match.group(0)!r}: a template states the rules by {', '.join(PLACEHOLDERS)}"
        for pattern in RANGES + COUNTS
        for match in pattern.finditer(prose)
        if pattern in RANGES or count_of(match.group(1)) is not None
    ]


def filled(prose, rules):
    """The template's prose with its placeholders as the build fills them."""
    for placeholder, rule in PLACEHOLDERS.items():
        prose = prose.replace(placeholder, str(rules[rule]))
    return prose


def faults_of(document, prose, rules, copy):
    faults = []
    stated = 0
    expected_range = (rules["lowest_number"], rules["highest_number"])
    for pattern in RANGES:
        for match in pattern.finditer(prose):
            stated += 1
            if (int(match.group(1)), int(match.group(2))) != expected_range:
                faults.append(
                    f"{document} says {match.group(0)!r}, where {copy} has the numbers from {expected_range[0]} "
                    f"to {expected_range[1]}"
                )
    for pattern in COUNTS:
        for match in pattern.finditer(prose):
            count = count_of(match.group(1))
            if count is None:
                continue
            stated += 1
            if count != rules["wrong_guesses"]:
                faults.append(
                    f"{document} says {match.group(0)!r}, where {copy} has {rules['wrong_guesses']} wrong guesses"
                )
    if not stated:
        faults.append(f"{document} states no rule in a form this check reads: reword it, or take it off the list")
    return faults


def main():
    source_tree = pathlib.Path(sys.argv[1])
    copy = pathlib.Path("tests") / "data" / "dialogue.json"
    rules = json.loads((source_tree / copy).read_text())["rules"]
    faults = []
    for document in DOCUMENTS + TEMPLATES:
        prose = re.sub(r"\s+", " ", EXAMPLES.sub("", (source_tree / document).read_text()))
        if document in TEMPLATES:
            faults += literal_rules_of(document, prose)
            prose = filled(prose, rules)
        faults += faults_of(document, prose, rules, copy)
    for fault in faults:
        print(fault)
    print(f"{len(DOCUMENTS) + len(TEMPLATES)} documents held to the rules of {copy}: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
