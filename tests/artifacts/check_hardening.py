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
executable, and the control-flow protection of the game's own functions:
on x86 (-fcf-protection) the landing pad at the start of each global
function; on arm64 (-mbranch-protection=standard) a return address signed
(PAC) wherever a function saves it, and a landing pad (BTI) at the start of
each global function. The C library's objects lack the marks, so the
program's GNU property note, which needs them in every object, cannot tell.

Debian's dpkg-buildflags gives the flag by the architecture (its hardening
feature "branch", from Debian 13 on); where it knows the feature, every flag
it gives the target must be one this check holds the game to.

Usage: check_hardening.py --hardening-check=PROGRAM [--nm=NM] [--objdump=OBJDUMP] [--sanitized]
                          [--without-stack-protector] [--dpkg-buildflags=PROGRAM --architecture=NAME] GAME...

NM and OBJDUMP are the target's, for a cross build; NAME is its Debian
architecture. --sanitized says that the game was built with the sanitizers,
whose checks come before the landing pad. --without-stack-protector says
that the target's compiler has no stack protector (alpha's and hppa's), so
that the game cannot have one.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

# hardening-check's lines that must answer yes: of a dynamic game, and of a
# static one, whose imports it cannot read.
DYNAMIC_LINES = ("Stack protected", "Position Independent Executable", "Read-only relocations", "Immediate binding")
STATIC_LINES = ("Read-only relocations", "Immediate binding")

# The functions of the game's own code, as objdump names them.
OWN_FUNCTION = re.compile(r"(guessing_game::.*|main)")


def run(*command, check=True, env=None):
    return subprocess.run(command, capture_output=True, text=True, check=check, env=env).stdout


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


def unguarded(functions, landing_pads):
    """The global functions that do not start with one of `landing_pads`."""
    return sorted(name for name, (is_global, code) in functions.items()
                  if is_global and code and not code[0].startswith(landing_pads))


class X86LandingPads:
    flag = "-fcf-protection"

    def __init__(self, landing_pad):
        self.landing_pad = landing_pad

    def problems(self, functions):
        if names := unguarded(functions, (self.landing_pad,)):
            return [f"global functions that do not start with {self.landing_pad} ({self.flag}): " + ", ".join(names)]
        return []


class Arm64BranchProtection:
    flag = "-mbranch-protection=standard"
    SAVES_RETURN_ADDRESS = re.compile(r"st[rp]\s.*\bx30\b")
    SIGNS = ("paciasp", "pacibsp")
    AUTHENTICATES = ("autiasp", "autibsp", "retaa", "retab")

    def problems(self, functions):
        problems = []
        saving = {name: code for name, (_, code) in functions.items()
                  if any(self.SAVES_RETURN_ADDRESS.match(instruction) for instruction in code)}
        if not saving:
            problems.append("no function of the game saves its return address, where PAC would be seen")
        unsigned = sorted(name for name, code in saving.items()
                          if not any(instruction.startswith(self.SIGNS) for instruction in code)
                          or not any(instruction.startswith(self.AUTHENTICATES) for instruction in code))
        if unsigned:
            problems.append(f"functions that save their return address unsigned (PAC, {self.flag}): "
                            + ", ".join(unsigned))
        # A signing instruction is a landing pad too.
        if names := unguarded(functions, ("bti", *self.SIGNS)):
            problems.append(f"global functions that do not start with a landing pad (BTI, {self.flag}): "
                            + ", ".join(names))
        return problems


# The control-flow protection each machine's game must show, by readelf's
# name of the machine. Debian 13's dpkg-buildflags gives it on amd64 and
# arm64; the build adds it on Debian 12 and on i386 too.
PROTECTIONS = {
    "Advanced Micro Devices X86-64": X86LandingPads("endbr64"),
    "Intel 80386": X86LandingPads("endbr32"),
    "AArch64": Arm64BranchProtection(),
}


def debian_control_flow_flags(dpkg_buildflags, architecture):
    """The control-flow protection flags dpkg-buildflags gives the Debian
    architecture; None where it has no branch feature, as before Debian 13."""
    environment = {**os.environ, "DEB_HOST_ARCH": architecture}
    if not re.search(r"^Feature: branch$", run(dpkg_buildflags, "--query-features", "hardening", env=environment),
                     re.M):
        return None
    return {flag for flag in run(dpkg_buildflags, "--get", "CXXFLAGS", env=environment).split()
            if flag.startswith(("-fcf-protection", "-mbranch-protection"))}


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

    protection = PROTECTIONS.get(re.search(r"Machine:\s+(.*)", header).group(1).strip())
    if unchecked := (options.debian_flags or set()) - {protection.flag if protection else None}:
        problems.append(f"dpkg-buildflags gives {options.architecture} {' '.join(sorted(unchecked))}, "
                        "which this check does not hold its game to")
    if protection and not options.sanitized:
        functions = own_functions(options.nm, options.objdump, game)
        if "main" not in functions:
            problems.append("the game's own functions are not found (is it stripped?)")
        problems += protection.problems(functions)
    return static, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hardening-check", help="Debian's hardening-check (devscripts); without it the check skips")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--without-stack-protector", action="store_true")
    parser.add_argument("--dpkg-buildflags")
    parser.add_argument("--architecture")
    parser.add_argument("games", nargs="+")
    options = parser.parse_args()
    # Found on the PATH here, so that a build registers the check alike
    # whether or not the machine that configured it had them.
    options.hardening_check = options.hardening_check and shutil.which(options.hardening_check)
    if not options.hardening_check:
        print("hardening-check (devscripts) is not installed: the hardening is not checked")
        return 77
    options.dpkg_buildflags = options.dpkg_buildflags and shutil.which(options.dpkg_buildflags)
    failed = False
    options.debian_flags = None
    if options.dpkg_buildflags and options.architecture:
        options.debian_flags = debian_control_flow_flags(options.dpkg_buildflags, options.architecture)
        if options.debian_flags is None:
            print("dpkg-buildflags has no branch feature: the check goes by its own list of machines")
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
