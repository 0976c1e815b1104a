#!/usr/bin/env python3
"""Checks that the game's own sources are compiled with the warnings and,
where asked, the hardening Debian builds with, as compile_commands.json
records them: a flag dropped from a target changes no test's outcome
otherwise."""

import argparse
import functools
import json
import shlex
import subprocess
import sys
from pathlib import Path

WARNINGS = ["-Wall", "-Wextra", "-Wpedantic"]
HARDENING = ["-Wformat", "-Werror=format-security"]
OPTIMISED = ("-O1", "-O2", "-O3", "-Os")


# Asked once a compiler, not once a source.
@functools.cache
def compiler_accepts(compiler, flag):
    probe = subprocess.run([compiler, flag, "-Werror", "-x", "c++", "-c", "-o", "/dev/null", "/dev/null"],
                           capture_output=True, check=False)
    return probe.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sources", required=True, help="the game's own sources (src/)")
    parser.add_argument("--hardening", action="store_true", help="GUESSING_GAME_HARDENING is on")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--without-stack-protector", action="store_true",
                        help="the compiler has no stack protector (alpha's, hppa's)")
    parser.add_argument("compile_commands")
    options = parser.parse_args()

    sources = Path(options.sources).resolve()
    entries = [entry for entry in json.loads(Path(options.compile_commands).read_text())
               if Path(entry["file"]).resolve().is_relative_to(sources)]
    faults = []
    if not entries:
        faults.append(f"no source under {sources} is compiled")
    for entry in entries:
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        required = list(WARNINGS)
        if options.hardening:
            required += HARDENING
            if not options.without_stack_protector:
                required.append("-fstack-protector-strong")
            if compiler_accepts(words[0], "-fstack-clash-protection"):
                required.append("-fstack-clash-protection")
            if not options.sanitized and any(word in OPTIMISED for word in words):
                required.append("-D_FORTIFY_SOURCE=2")
        missing = [flag for flag in required if flag not in words]
        if missing:
            faults.append(f"{entry['file']} is compiled without {' '.join(missing)}")
    for fault in faults:
        print(fault)
    print(f"{len(entries)} of the game's sources checked: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
