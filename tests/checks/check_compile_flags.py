#!/usr/bin/env python3
"""Checks that the game's own sources are compiled with the warnings and,
where asked, the hardening Debian builds with, as compile_commands.json
records them: a flag dropped from a target changes no test's outcome
otherwise. With --plain-configure, it also configures the project as a user
does, with no option, and checks that this build is a Release build,
optimised and with every hardening flag: the presets name their own build
type, so only a plain configure shows the default."""

import argparse
import functools
import json
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

WARNINGS = ["-Wall", "-Wextra", "-Wpedantic"]
HARDENING = ["-Wformat", "-Werror=format-security"]
OPTIMISED = ("-O1", "-O2", "-O3", "-Os")
# What a plain configure must give: the game optimised as Release builds it.
PLAIN_BUILD_TYPE = "Release"
PLAIN_OPTIMISED = ("-O2", "-O3")


# Asked once a compiler, not once a source.
@functools.cache
def compiler_accepts(compiler, flag):
    probe = subprocess.run([compiler, flag, "-Werror", "-x", "c++", "-c", "-o", "/dev/null", "/dev/null"],
                           capture_output=True, check=False)
    return probe.returncode == 0


def game_entries(compile_commands, sources):
    """The compile commands of the sources under `sources`, each as its words."""
    return [(entry["file"], entry["arguments"] if "arguments" in entry else shlex.split(entry["command"]))
            for entry in json.loads(Path(compile_commands).read_text())
            if Path(entry["file"]).resolve().is_relative_to(sources)]


def flag_faults(entries, sources, hardening, sanitized, stack_protector, optimised_as=()):
    """What each compile command lacks; with `optimised_as`, one of those
    optimisation flags is required too. `stack_protector`: whether the
    compiler has one to ask for."""
    faults = [] if entries else [f"no source under {sources} is compiled"]
    for file, words in entries:
        required = list(WARNINGS)
        missing = []
        if optimised_as and not any(word in optimised_as for word in words):
            missing.append(" or ".join(optimised_as))
        if hardening:
            required += HARDENING
            if stack_protector:
                required.append("-fstack-protector-strong")
            if compiler_accepts(words[0], "-fstack-clash-protection"):
                required.append("-fstack-clash-protection")
            if not sanitized and any(word in OPTIMISED for word in words):
                required.append("-D_FORTIFY_SOURCE=2")
        missing += [flag for flag in required if flag not in words]
        if missing:
            faults.append(f"{file} is compiled without {' '.join(missing)}")
    return faults


def plain_configure_faults(cmake, project, compiler, sources, stack_protector):
    """Configures `project` with nothing but `compiler` and the compile
    commands asked for, and checks what that build compiles the game with."""
    with tempfile.TemporaryDirectory() as build:
        subprocess.run([cmake, "-S", project, "-B", build, f"-DCMAKE_CXX_COMPILER={compiler}",
                        "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], check=True, stdout=subprocess.DEVNULL)
        cache = Path(build, "CMakeCache.txt").read_text().splitlines()
        faults = [] if f"CMAKE_BUILD_TYPE:STRING={PLAIN_BUILD_TYPE}" in cache else [
            f"not a {PLAIN_BUILD_TYPE} build"]
        faults += flag_faults(game_entries(Path(build, "compile_commands.json"), sources), sources, hardening=True,
                              sanitized=False, stack_protector=stack_protector, optimised_as=PLAIN_OPTIMISED)
    return [f"plain configure: {fault}" for fault in faults]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sources", required=True, help="the game's own sources (src/)")
    parser.add_argument("--hardening", action="store_true", help="GUESSING_GAME_HARDENING is on")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--without-stack-protector", action="store_true",
                        help="the compiler has no stack protector (alpha's, hppa's)")
    parser.add_argument("--plain-configure", metavar="CMAKE", help="configure the project plainly with this cmake")
    parser.add_argument("--project", help="the project's source tree, for --plain-configure")
    parser.add_argument("--compiler", help="the C++ compiler of the plain configure")
    parser.add_argument("compile_commands")
    options = parser.parse_args()
    if not Path(options.compile_commands).exists():
        print(f"{options.compile_commands} was not written (CMAKE_EXPORT_COMPILE_COMMANDS): the flags are not checked")
        return 77

    sources = Path(options.sources).resolve()
    entries = game_entries(options.compile_commands, sources)
    stack_protector = not options.without_stack_protector
    faults = flag_faults(entries, sources, options.hardening, options.sanitized, stack_protector)
    if options.plain_configure:
        faults += plain_configure_faults(options.plain_configure, options.project, options.compiler, sources,
                                         stack_protector)
    for fault in faults:
        print(fault)
    print(f"{len(entries)} of the game's sources checked{', and a plain configure' if options.plain_configure else ''}:"
          f" {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
