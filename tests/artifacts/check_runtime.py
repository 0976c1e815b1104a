#!/usr/bin/env python3
"""Checks that the game needs nothing of the C++ runtime: a dynamic game
needs only the C library (and its loader), a static one holds no part of
libstdc++ or libsupc++ that a stream, a locale, the heap or an exception
would bring in.

Usage: check_runtime.py GAME READELF NM
"""

import re
import subprocess
import sys

# The C library and, on some architectures, the dynamic loader by name.
# alpha's C library is libc.so.6.1.
ALLOWED_LIBRARY = re.compile(r"^(libc\.so\.\d+(\.\d+)?|ld[-\w]*\.so\.\d+)$")

# Mangled names that only the C++ runtime defines.
CXX_RUNTIME_SYMBOLS = {
    "a locale": re.compile(r"_ZNS?K?St6locale|_ZNSt7__cxx115locale|_ZSt9use_facet"),
    "a stream": re.compile(r"_ZNS[oi]|_ZSt4c(out|in|err)|basic_(o|i)?stream|basic_streambuf|_ZNSt8ios_base"),
    "operator new or delete": re.compile(r"^_Zn[wa][jm]|^_Zd[la]Pv"),
    "C++ exception handling": re.compile(r"__gxx_personality_v0|__cxa_(throw|begin_catch|allocate_exception)"),
}


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def main():
    game, readelf, nm = sys.argv[1:4]
    problems = []
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", run(readelf, "-dW", game))
    problems += [f"needs {library}" for library in needed if not ALLOWED_LIBRARY.match(library)]
    if not needed:
        symbols = [line.split()[-1] for line in run(nm, "--defined-only", game).splitlines() if line.strip()]
        if not symbols:
            problems.append("has no symbol table to check")
        for what, pattern in CXX_RUNTIME_SYMBOLS.items():
            found = sorted({symbol for symbol in symbols if pattern.search(symbol)})
            if found:
                problems.append(f"holds {what}: {', '.join(found[:5])}")
    for problem in problems:
        print(f"{game}: {problem}")
    if not problems:
        print(f"{game}: needs {', '.join(needed) or 'no shared library'}, holds no C++ runtime")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
