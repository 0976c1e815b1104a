#!/usr/bin/env python3
"""Checks a program's symbols, as nm lists them: each --kept one must be
there and each --dropped one must not. One check holds both, so that
neither half can be lost alone: a listing without the kept symbol is not
the program's.

Usage: check_symbols.py [--nm=NM] --kept=SYMBOL... --dropped=SYMBOL... PROGRAM
"""

import argparse
import re
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--kept", action="append", required=True)
    parser.add_argument("--dropped", action="append", required=True)
    parser.add_argument("program")
    options = parser.parse_args()
    listing = subprocess.run([options.nm, "--demangle", options.program], check=True, capture_output=True,
                             text=True).stdout

    def holds(symbol):
        return re.search(rf"\b{re.escape(symbol)}\b", listing) is not None

    faults = [f"{options.program} lacks {symbol}" for symbol in options.kept if not holds(symbol)]
    faults += [f"{options.program} still holds {symbol}" for symbol in options.dropped if holds(symbol)]
    for fault in faults:
        print(fault)
    print(f"{len(options.kept)} kept and {len(options.dropped)} dropped symbols checked: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
