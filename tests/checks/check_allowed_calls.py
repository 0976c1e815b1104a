#!/usr/bin/env python3
"""Holds every list of the calls the sandbox allows, in the docs and in
stdio_sandbox.hpp, to the filter's verdicts on this architecture: the calls
each list names, and the descriptors it names for them, must be those the
filter lets through, and no other.

Usage: check_allowed_calls.py SOURCE_TREE [EMULATOR...] ALLOWED_CALLS

ALLOWED_CALLS (tests/checks/allowed_calls.cpp, run through the emulator if any)
tells the calls of the architecture by name and the filter's verdicts.

Each list is one sentence, found by the words that open it and ended by its
full stop, in the shape that the README's has: items parted by semicolons,
each one or more calls in code (in the manual, in bold) joined by "and",
then "of" and the descriptors if the call is allowed only on them, then,
after a comma, what the calls serve for. A call in parentheses is allowed
"where the kernel has no" other call named there, or, after "and", "where
the kernel has it" (or the interface). Anything else in a list is a fault,
so that a list reworded is seen and this check taught its new shape."""

import json
import re
import subprocess
import sys
from pathlib import Path

# Each document, how its calls are marked, and the words that open its list.
LISTS = [
    ("README.md", "markdown", "confines itself with a seccomp filter to what its console needs:"),
    ("doc/guessing-game.6.in", "roff", "the game allows itself only these system calls:"),
    ("HACKING.md", "markdown", "It allows only these calls:"),
    ("src/sandbox/stdio_sandbox.hpp", "comment", "so that a flaw in input handling can do nothing else:"),
]

DESCRIPTORS = {
    "standard input": {0},
    "standard output": {1},
    "standard error": {2},
    "standard output and error": {1, 2},
}

CALL = r"`(\w+)`"
INSTEAD = re.compile(rf"{CALL} where the kernel has no {CALL}(, [^()]*)?")
WHERE_PRESENT = re.compile(rf"and {CALL} where the (?:kernel|interface) has it")


def roff_as_markdown(page):
    """The page's bold words in code spans, its requests joined as prose."""
    words = []
    for line in page.splitlines():
        request = re.match(r"\.(B|BR|RB) (.*)", line)
        if request:
            arguments = re.findall(r'"[^"]*"|\S+', request.group(2))
            bold_first = request.group(1) != "RB"
            line = "".join(
                f"`{argument.strip(chr(34))}`" if (index % 2 == 0) == bold_first else argument.strip(chr(34))
                for index, argument in enumerate(arguments)
            )
        words.append(re.sub(r"\\fB(.*?)\\fP", r"`\1`", line))
    return " ".join(words)


def comment_as_markdown(source):
    return " ".join(re.sub(r"^\s*// ?", "", line) for line in source.splitlines())


def the_list(text, opening):
    """The sentence that `opening` opens, up to its full stop."""
    text = re.sub(r"\s+", " ", text)
    start = text.find(opening)
    if start < 0:
        raise ValueError(f"no list opened by {opening!r}")
    rest = text[start + len(opening) :]
    return rest[: re.search(r"\.( |$)", rest).start()]


def outside_parentheses(text, separator):
    """`text` parted at each `separator` outside parentheses."""
    parts, depth, current = [], 0, ""
    for character in text:
        depth += {"(": 1, ")": -1}.get(character, 0)
        if character == separator and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += character
    return parts + [current]


def listed_calls(sentence):
    """Each call the list names: (name, descriptors or None for any, the call
    it stands in for where the kernel lacks it, whether it is allowed only
    where the kernel has it)."""
    calls = []
    for item in outside_parentheses(sentence, ";"):
        item = outside_parentheses(item, ",")[0].strip()
        descriptors = None
        of = re.search(r" of (standard [\w ]+)$", item)
        if of:
            if of.group(1) not in DESCRIPTORS:
                raise ValueError(f"descriptors not known: {of.group(1)!r}")
            descriptors = DESCRIPTORS[of.group(1)]
            item = item[: of.start()]
        for remark in re.findall(r"\(([^()]*)\)", item):
            if instead := INSTEAD.fullmatch(remark):
                calls.append((instead.group(1), descriptors, instead.group(2), False))
            elif present := WHERE_PRESENT.fullmatch(remark):
                calls.append((present.group(1), descriptors, None, True))
            else:
                raise ValueError(f"a remark of a shape not known: ({remark})")
        item = re.sub(r"\s*\([^()]*\)", "", item)
        if not re.fullmatch(rf"{CALL}( and {CALL})*", item):
            raise ValueError(f"an item of a shape not known: {item!r}")
        calls += [(name, descriptors, None, False) for name in re.findall(CALL, item)]
    return calls


def expected_verdicts(calls, numbers, arguments):
    """The verdicts the list promises, by call number, and its faults."""
    expected, faults = {}, []
    # A call that another stands in for may be missing.
    stood_in_for = {instead_of for _, _, instead_of, _ in calls}
    for name, descriptors, instead_of, where_present in calls:
        if instead_of is not None and instead_of in numbers:
            continue
        if name not in numbers:
            if not where_present and name not in stood_in_for:
                faults.append(f"lists {name}, which this architecture does not have")
            continue
        expected[numbers[name]] = [
            "allow" if descriptors is None or argument in descriptors else "EBADF" for argument in arguments
        ]
    return expected, faults


def main():
    source_tree, command = Path(sys.argv[1]), sys.argv[2:]
    told = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
    numbers = told["calls"]
    verdicts = {int(number): verdict for number, verdict in told["verdicts"].items()}
    names = {}
    for name, number in sorted(numbers.items()):
        names.setdefault(number, []).append(name)
    as_markdown = {"markdown": lambda text: text, "roff": roff_as_markdown, "comment": comment_as_markdown}
    faults = []
    for document, markup, opening in LISTS:
        try:
            calls = listed_calls(the_list(as_markdown[markup]((source_tree / document).read_text()), opening))
        except ValueError as error:
            faults.append(f"{document}: {error}")
            continue
        expected, listing_faults = expected_verdicts(calls, numbers, told["arguments"])
        faults += [f"{document} {fault}" for fault in listing_faults]
        for number in sorted(expected.keys() | verdicts.keys()):
            if expected.get(number) != verdicts.get(number):
                faults.append(
                    f"{document}: {'/'.join(names.get(number, [str(number)]))} on descriptors {told['arguments']}: "
                    f"listed {expected.get(number, 'killed')}, the filter says {verdicts.get(number, 'killed')}"
                )
    for fault in faults:
        print(fault)
    print(f"{len(LISTS)} lists against the filter's {len(verdicts)} calls let through: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
