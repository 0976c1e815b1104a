#!/usr/bin/env python3
"""Boots Debian's kernel for the target architecture under qemu's system
emulation with an initramfs holding the game, its unit tests and /init,
which runs them, plays the game and prints one result line per check on the
console before it powers the machine off. Fails on a failed check, when
/init does not say it is done, or when the machine does not power off in
time.

Usage: kernel_test.py --package=PACKAGE --console=DEVICE --qemu=WORD... \
  --compiler=CXX --root=DIRECTORY --initramfs=FILE --init=FILE --game=FILE --tests=FILE [--cache=DIRECTORY] \
  [--release=CODENAME] [--append=PARAMETER]...
"""

import argparse
import os
import pathlib
import platform
import re
import subprocess
import sys
import time

import debian_kernel
import initramfs

RESULT = re.compile(r"guessing-game-kernel: (ok|FAIL) .*")
DONE = re.compile(r"guessing-game-kernel: done, (\d+) checks, (\d+) failed")
TIMEOUT_SECONDS = 240
def accelerator(qemu):
    """KVM where the machine is the host's own and the host's processor
    offers it virtualisation: a /dev/kvm without it, as in some virtual
    machines, hung the guest after its boot loader. TCG elsewhere."""
    own_machine = pathlib.Path(qemu).name == f"qemu-system-{platform.machine()}"
    with open("/proc/cpuinfo") as cpuinfo:
        virtualisation = re.search(r"^flags\s*:.*\b(vmx|svm)\b", cpuinfo.read(), re.MULTILINE)
    if own_machine and virtualisation and os.access("/dev/kvm", os.R_OK | os.W_OK):
        return ["-accel", "kvm", "-cpu", "host"]
    return ["-accel", "tcg"]


def problems_in(console_output):
    lines = [match.group(0) for match in RESULT.finditer(console_output)]
    problems = [line for line in lines if " FAIL " in line]
    done = DONE.search(console_output)
    if not done:
        problems.append("/init did not say it was done")
    elif int(done.group(1)) != len(lines) or int(done.group(2)) != len(problems):
        problems.append(f"/init counted {done.group(0)}, the console shows {len(lines)} results")
    if not lines:
        problems.append("no result")
    return problems


def main():
    parser = argparse.ArgumentParser()
    for option in ("package", "console", "compiler", "root", "initramfs", "init", "game", "tests"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--qemu", action="append", required=True)
    parser.add_argument("--cache")
    parser.add_argument("--release", help="the Debian release of the kernel, if not the machine's")
    parser.add_argument("--append", action="append", default=[], help="a parameter for the kernel's command line")
    options = parser.parse_args()

    kernel, origin = debian_kernel.kernel_image(options.package, options.cache, options.release)
    print(f"the kernel of {origin}")
    programs = {"init": options.init, "guessing-game": options.game, "guessing_game_tests": options.tests}
    initramfs.write(options.initramfs, programs, options.compiler, options.root)
    # The machine's own options, after the usual ones, may override them.
    command = [
        options.qemu[0],
        "-m", "512",
        *options.qemu[1:],
        *accelerator(options.qemu[0]),
        "-nographic",
        "-nic", "none",
        "-no-reboot",
        "-kernel", str(kernel),
        "-initrd", options.initramfs,
        # quiet: the kernel's notices, such as the audit of the death tests'
        # killed processes, would only crowd the console.
        "-append", " ".join([f"console={options.console}", "rdinit=/init", "panic=-1", "quiet", *options.append]),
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
    problems = problems_in(output)
    if machine.returncode != 0:
        problems.append(f"qemu's status {machine.returncode}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
