#!/usr/bin/env python3
"""Boots Debian's kernel for the target architecture under qemu's system
emulation with an initramfs holding the game, its unit tests and /init,
which runs them, plays the game and prints one result line per check on the
console before it powers the machine off. Fails on a failed check, when
/init does not say it is done, or when the machine does not power off in
time; a machine that shows no line of /init soon, as one that cannot boot
the kernel, fails then, with the console's last lines.

Usage: kernel_test.py --package=PACKAGE --console=DEVICE --qemu=WORD... \
  --compiler=CXX --root=DIRECTORY --initramfs=FILE --init=FILE --game=FILE --tests=FILE [--cache=DIRECTORY] \
  [--release=CODENAME] [--append=PARAMETER]...
"""

import argparse
import os
import pathlib
import platform
import re
import selectors
import shutil
import subprocess
import sys
import time

import initramfs

# The fetcher is CI's tool too, for its clean roots.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import debian_kernel

RESULT = re.compile(r"guessing-game-kernel: (ok|FAIL) .*")
DONE = re.compile(r"guessing-game-kernel: done, (\d+) checks, (\d+) failed")
# /init's first line, which it writes once it has mounted what it needs.
BOOTED = b"guessing-game-kernel: "
TIMEOUT_SECONDS = 240
# Under TCG, /init's first line comes within seconds: this leaves room for a
# busy machine, and still ends one that cannot run the kernel soon.
BOOT_SECONDS = 60
# The console's lines shown of a machine that did not boot.
LAST_LINES = 30


def run_machine(command):
    """Runs the machine until it powers off, or until it shows no line of
    /init BOOT_SECONDS after its start or is still running TIMEOUT_SECONDS
    after it. Returns qemu's status (None where it was stopped), its
    console output and standard error, why it was stopped if it was, and
    when /init's first line came."""
    started = time.monotonic()
    machine = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    outputs = {machine.stdout: bytearray(), machine.stderr: bytearray()}
    selector = selectors.DefaultSelector()
    for stream in outputs:
        selector.register(stream, selectors.EVENT_READ)
    booted = None
    stopped = None
    while selector.get_map():
        now = time.monotonic() - started
        if booted is None and now >= BOOT_SECONDS:
            stopped = f"the machine showed no line of /init within {BOOT_SECONDS} s: it did not boot"
        elif now >= TIMEOUT_SECONDS:
            stopped = f"the machine did not power off within {TIMEOUT_SECONDS} s"
        if stopped:
            machine.kill()
            break
        deadline = TIMEOUT_SECONDS if booted is not None else BOOT_SECONDS
        for key, _ in selector.select(timeout=deadline - now):
            chunk = os.read(key.fileobj.fileno(), 65536)
            if not chunk:
                selector.unregister(key.fileobj)
            outputs[key.fileobj] += chunk
        if booted is None and BOOTED in outputs[machine.stdout]:
            booted = time.monotonic() - started
    status = machine.wait()
    return (None if stopped else status, *(bytes(output).decode(errors="replace").replace("\r\n", "\n")
                                           for output in outputs.values()), stopped, booted)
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
    qemu = shutil.which(options.qemu[0])
    if not qemu:
        print(f"{options.qemu[0]} is not installed: the kernel test does not run")
        return 77

    kernel, origin = debian_kernel.kernel_image(options.package, options.cache, options.release)
    print(f"the kernel of {origin}")
    programs = {"init": options.init, "guessing-game": options.game, "guessing_game_tests": options.tests}
    initramfs.write(options.initramfs, programs, options.compiler, options.root)
    # The machine's own options, after the usual ones, may override them.
    command = [
        qemu,
        "-m", "512",
        *options.qemu[1:],
        *accelerator(qemu),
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
    status, output, errors, stopped, booted = run_machine(command)
    # The whole console of a machine that ran /init; the end of one that did not.
    print(output if booted is not None else "\n".join(output.splitlines()[-LAST_LINES:]))
    print(errors, end="")
    if stopped:
        print(stopped)
        return 1
    to_init = f"showed /init's first line after {booted:.1f} s" if booted is not None else "never showed /init"
    print(f"the machine {to_init}, and powered off after {time.monotonic() - started:.1f} s (qemu's status {status})")
    problems = problems_in(output)
    if status != 0:
        problems.append(f"qemu's status {status}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
