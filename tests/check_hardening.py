#!/usr/bin/env python3
"""Checks the hardening that the build leaves visible in the executable:
position independence, full RELRO and a stack that is not executable, and in
the game's own functions the stack protector and, on x86, the landing pads
of -fcf-protection. Debian's hardening-check cannot read a static game's
calls, and says nothing of the game's own code apart from the C library's.

Usage: check_hardening.py [--nm=NM] [--objdump=OBJDUMP] [--sanitized] GAME

NM and OBJDUMP are the target's, for a cross build. --sanitized says that the
game was built with the sanitizers, whose checks come before the landing pad.
"""

import argparse
import re
import subprocess
import sys

# The functions of the game's own code, as objdump names them.
OWN_FUNCTION = re.compile(r"(guessing_game::.*|main)")


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("game")
    options = parser.parse_args()
    game = options.game
    header = run("readelf", "-W", "-h", game)
    segments, dynamic = run("readelf", "-W", "-l", game), run("readelf", "-W", "-d", game)
    problems = []
    if not re.search(r"Type:\s+DYN", header) or not re.search(r"FLAGS_1\).*\bPIE\b", dynamic):
        problems.append("not a position-independent executable")
    if "GNU_RELRO" not in segments:
        problems.append("no RELRO segment")
    if not re.search(r"\(FLAGS\).*\bBIND_NOW\b", dynamic):
        problems.append("symbols are not bound at start (no BIND_NOW), so RELRO is only partial")
    stack = re.search(r"GNU_STACK.*\s(R?W?E?)\s+0x", segments)
    if not stack or "E" in stack.group(1):
        problems.append("the stack is executable")

    functions = own_functions(options.nm, options.objdump, game)
    if "main" not in functions:
        problems.append("the game's own functions are not found (is it stripped?)")
    # -fstack-protector-strong guards at least the functions that keep an
    # array, or the address of a local, on the stack; the game has some.
    # Where calls go through the GOT, as on MIPS, objdump does not name them;
    # a dynamic game's import of the check's failure then comes from its own
    # objects, since the C library's code is not in it.
    calls_check = any("__stack_chk_fail" in line for _, code in functions.values() for line in code)
    imports_check = "INTERP" in segments and re.search(
        r"\b__stack_chk_fail\b", run(options.nm, "--dynamic", "--undefined-only", game))
    if not calls_check and not imports_check:
        problems.append("none of the game's own functions has the stack protector")
    # Every function that another object may call indirectly starts at an
    # indirect branch's landing pad.
    landing_pad = {"Advanced Micro Devices X86-64": "endbr64", "Intel 80386": "endbr32"}.get(
        re.search(r"Machine:\s+(.*)", header).group(1).strip())
    if landing_pad and not options.sanitized:
        unguarded = [name for name, (is_global, code) in functions.items()
                     if is_global and code and not code[0].startswith(landing_pad)]
        if unguarded:
            problems.append(f"global functions that do not start with {landing_pad} (-fcf-protection): "
                            + ", ".join(sorted(unguarded)))
    for problem in problems:
        print(f"{game}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
