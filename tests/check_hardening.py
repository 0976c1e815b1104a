#!/usr/bin/env python3
"""Checks the hardening the build leaves visible in the game, by Debian's
hardening-check: the stack protector, position independence, full RELRO
and BIND_NOW must each answer yes. Its other lines depend on the
architecture and on its version (control flow and branch protection, stack
clash protection, fortified sources) and are not asked: the C library's
start files lack the control-flow marking, and the game has no call that
fortified sources would change.

hardening-check reads a dynamic executable's imports: it cannot see a static
game's stack protector, and takes a static PIE for a shared library. So a
static game is given with the dynamic game built beside it from the same
objects, for the stack protector, and is checked here for being a PIE. Here
too is what hardening-check does not look at: a stack that is not
executable, and on x86 the landing pad (-fcf-protection) at the start of
each of the game's global functions.

Usage: check_hardening.py --hardening-check=PROGRAM [--nm=NM] [--objdump=OBJDUMP] [--sanitized]
                          [--without-stack-protector] GAME...

NM and OBJDUMP are the target's, for a cross build. --sanitized says that the
game was built with the sanitizers, whose checks come before the landing pad.
--without-stack-protector says that the target's compiler has no stack
protector (alpha's and hppa's), so that the game cannot have one.
"""

import argparse
import re
import subprocess
import sys

# hardening-check's lines that must answer yes: of a dynamic game, and of a
# static one, whose imports it cannot read.
DYNAMIC_LINES = ("Stack protected", "Position Independent Executable", "Read-only relocations", "Immediate binding")
STATIC_LINES = ("Read-only relocations", "Immediate binding")

# The functions of the game's own code, as objdump names them.
OWN_FUNCTION = re.compile(r"(guessing_game::.*|main)")


def run(*command, check=True):
    return subprocess.run(command, capture_output=True, text=True, check=check).stdout


def hardening_check_answers(program, game):
    """hardening-check's answer on each of its lines, by the line's name.
    Its status counts lines that are not asked, so it is not."""
    return dict(re.findall(r"^ ([^:\n]+): (.*)$", run(program, game, check=False), re.M))


def own_functions(nm, objdump, game):
    """The game's own functions: name to (whether the symbol is global, its instructions)."""
    global_symbols = {
        name for kind, name in re.findall(r"^[0-9a-f]+ ([A-Za-z]) (.*)$", run(nm, "--defined-only", "-C", game), re.M)
        if kind in "TW"
    }
    functions = {}
    name = None
    for line in run(objdump, "-d", "-C", "--no-show-raw-insn", game).splitlines():
        if header := re.match(r"^[0-9a-f]+ <(.*)>:$", line):
            name = header.group(1)
            if OWN_FUNCTION.fullmatch(name):
                functions[name] = (name in global_symbols, [])
            else:
                name = None
        elif name and (instruction := re.match(r"^\s+[0-9a-f]+:\s+(.*)$", line)):
            functions[name][1].append(instruction.group(1))
    return functions


def problems_of(game, options):
    segments = run("readelf", "-W", "-l", game)
    header = run("readelf", "-W", "-h", game)
    problems = []
    static = "INTERP" not in segments
    answers = hardening_check_answers(options.hardening_check, game)
    asked = STATIC_LINES if static else DYNAMIC_LINES
    if options.without_stack_protector:
        asked = [line for line in asked if line != "Stack protected"]
    for line in asked:
        answer = answers.get(line)
        if answer is None:
            problems.append(f"hardening-check gives no line '{line}'")
        elif not answer.startswith("yes"):
            problems.append(f"hardening-check: {line}: {answer}")
    if static and (not re.search(r"Type:\s+DYN", header)
                   or not re.search(r"FLAGS_1\).*\bPIE\b", run("readelf", "-W", "-d", game))):
        problems.append("not a static position-independent executable")
    stack = re.search(r"GNU_STACK.*\s(R?W?E?)\s+0x", segments)
    if not stack or "E" in stack.group(1):
        problems.append("the stack is executable")

    landing_pad = {"Advanced Micro Devices X86-64": "endbr64", "Intel 80386": "endbr32"}.get(
        re.search(r"Machine:\s+(.*)", header).group(1).strip())
    if landing_pad and not options.sanitized:
        functions = own_functions(options.nm, options.objdump, game)
        if "main" not in functions:
            problems.append("the game's own functions are not found (is it stripped?)")
        unguarded = [name for name, (is_global, code) in functions.items()
                     if is_global and code and not code[0].startswith(landing_pad)]
        if unguarded:
            problems.append(f"global functions that do not start with {landing_pad} (-fcf-protection): "
                            + ", ".join(sorted(unguarded)))
    return static, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hardening-check", required=True)
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--without-stack-protector", action="store_true")
    parser.add_argument("games", nargs="+")
    options = parser.parse_args()
    failed = False
    linkings = set()
    for game in options.games:
        static, problems = problems_of(game, options)
        linkings.add(static)
        for problem in problems:
            print(f"{game}: {problem}")
        if not problems:
            print(f"{game}: hardened ({'static' if static else 'dynamic'})")
        failed = failed or bool(problems)
    if False not in linkings:
        print("no dynamic game given, whose imports show the stack protector")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
