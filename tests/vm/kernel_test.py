#!/usr/bin/env python3
"""Boots Debian's kernel for the target architecture under qemu's system
emulation with an initramfs holding the game, its unit tests and /init,
which runs them, plays every ending of the game and prints one result line
per check on the serial console before it powers the machine off. Fails on
a failed or missing check, or when the machine does not power off in time.

Usage: kernel_test.py --package=PACKAGE --console=DEVICE --qemu=WORD... \
  --compiler=CXX --root=DIRECTORY --initramfs=FILE --init=FILE --game=FILE --tests=FILE [--cache=DIRECTORY]
"""

import argparse
import re
import subprocess
import sys
import time

import debian_kernel
import initramfs

ENDINGS = (
    "win-at-once",
    "three-wrong-guesses",
    "no-ends-it",
    "end-of-input-at-a-guess",
    "end-of-input-at-a-question",
    "ignored-numbers-then-win",
)
CONSOLES = ("pipe", "terminal", "non-blocking-pipe", "non-blocking-terminal")
CHECKS = (
    "unit-tests",
    "no-unit-test-skipped",
    *(f"{console} {ending}" for console in CONSOLES for ending in ENDINGS),
    "unreadable-input",
    "unwritable-output",
    "all-checks-ran",
)
RESULT = re.compile(r"guessing-game-vm: (ok|FAIL) ([^:\r\n]+)(?::.*)?")
TIMEOUT_SECONDS = 240


def results(console_output):
    """Each check's verdicts, in the order the console showed them."""
    verdicts = {}
    for match in RESULT.finditer(console_output):
        verdicts.setdefault(match.group(2).strip(), []).append(match.group(1))
    return verdicts


def problems_in(verdicts):
    problems = [f"{name}: no result" for name in CHECKS if name not in verdicts]
    problems += [f"{name}: not a check of this test" for name in verdicts if name not in CHECKS]
    problems += [f"{name}: {' '.join(seen)}" for name, seen in verdicts.items() if seen != ["ok"]]
    return problems


def main():
    parser = argparse.ArgumentParser()
    for option in ("package", "console", "compiler", "root", "initramfs", "init", "game", "tests"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--qemu", action="append", required=True)
    parser.add_argument("--cache")
    options = parser.parse_args()

    kernel, origin = debian_kernel.kernel_image(options.package, options.cache)
    print(f"the kernel of {origin}")
    programs = {"init": options.init, "guessing-game": options.game, "guessing_game_tests": options.tests}
    initramfs.write(options.initramfs, programs, options.compiler, options.root)
    command = [
        *options.qemu,
        "-m", "512",
        "-nographic",
        "-nic", "none",
        "-no-reboot",
        "-kernel", str(kernel),
        "-initrd", options.initramfs,
        # quiet: the kernel's notices, such as the audit of the death tests'
        # killed processes, would only crowd the console.
        "-append", f"console={options.console} rdinit=/init panic=-1 quiet",
    ]  # fmt: skip
    print(" ".join(command), flush=True)
    started = time.monotonic()
    try:
        machine = subprocess.run(
            command, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT_SECONDS, check=False
        )
    except subprocess.TimeoutExpired as expired:
        print((expired.stdout or b"").decode(errors="replace"))
        print(f"the machine did not power off within {TIMEOUT_SECONDS} s")
        return 1
    output = machine.stdout.decode(errors="replace").replace("\r\n", "\n")
    print(output)
    print(machine.stderr.decode(errors="replace"), end="")
    print(f"booted, ran and powered off in {time.monotonic() - started:.1f} s (qemu's status {machine.returncode})")
    problems = problems_in(results(output))
    if machine.returncode != 0:
        problems.append(f"qemu's status {machine.returncode}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
