"""The tests' copy of the game's texts and rules, tests/data/dialogue.json,
as the Python tests and the makers of the kernel test's scripts and the
fuzzer's seeds read it: its numbers, its texts, and what the player types
written in the copy's terms.

Typed text names its numbers between braces, for a game whose secret is
known: {secret}; {wrong[0]}, {wrong[1]} and on, the other numbers from the
lowest up; {below} and {above}, the numbers next to the range outside it;
{far_below} and {far_above}, a hundred farther out; {lowest} and {highest}.
"""

import collections
import json
import pathlib

DATA_DIRECTORY = pathlib.Path(__file__).resolve().parents[1] / "data"
COPY_FILE = DATA_DIRECTORY / "dialogue.json"
ENDINGS_FILE = DATA_DIRECTORY / "endings.json"
COPY = json.loads(COPY_FILE.read_text())
TEXTS = COPY["texts"]
NUMBERS = range(COPY["rules"]["lowest_number"], COPY["rules"]["highest_number"] + 1)
WRONG_GUESSES = COPY["rules"]["wrong_guesses"]
BELOW = NUMBERS[0] - 1
ABOVE = NUMBERS[-1] + 1
PROMPT = TEXTS["prompt"]
QUESTION = TEXTS["question"]
WIN = TEXTS["win"]
OVER = TEXTS["over"]


def left(count):
    """The count line with `count` wrong guesses left."""
    return f"{TEXTS['count_opening']}{count}{TEXTS['count_closing']}"


OPENING = left(WRONG_GUESSES) + PROMPT
# Guesses every number from the lowest up, keeping on after each wrong one:
# a whole game whatever the secret.
EVERY_GUESS = " yes ".join(map(str, NUMBERS)) + "\n"
# A number the game ignores, as a line of input.
IGNORED = f"{ABOVE}\n"


def wrong(made):
    """What the game shows after the wrong guess that makes `made` of them."""
    return TEXTS["again"] + left(WRONG_GUESSES - made) + QUESTION


def typed(text, secret, source):
    """`text` with its numbers filled in for a game whose secret is `secret`;
    a name it cannot fill fails naming `source`, the file it comes from."""
    try:
        return text.format(
            secret=secret, wrong=[number for number in NUMBERS if number != secret], below=BELOW, above=ABOVE,
            far_below=BELOW - 100, far_above=ABOVE + 100, lowest=NUMBERS[0], highest=NUMBERS[-1],
        )
    except (KeyError, IndexError, ValueError) as error:
        raise ValueError(f"{source}: {text!r} names what the range of {COPY_FILE} does not give: {error!r}") from None


def ending_text(pieces):
    """The text an end stands for: each piece a text's name, or a number,
    for the count line after that many wrong guesses."""
    return "".join(left(WRONG_GUESSES - piece) if isinstance(piece, int) else TEXTS[piece] for piece in pieces)


Script = collections.namedtuple("Script", "name inputs end")
Script.__doc__ = """A script of endings.json: its name, what the player types
for each secret from the lowest up, and the text that the game's output ends
with whatever the secret."""


def scripts():
    """The scripts of endings.json, which the program suites and the kernel test's /init play."""
    return [
        Script(script["name"], [typed(script["input"], secret, ENDINGS_FILE) for secret in NUMBERS],
               ending_text(script["end"]))
        for script in json.loads(ENDINGS_FILE.read_text())["scripts"]
    ]
