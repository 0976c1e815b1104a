#!/usr/bin/env python3
"""Tests of kernel_test.py's run_machine on stand-ins for qemu, with short
bounds: a machine that never starts /init is stopped at the bound on
booting, one that starts it but never powers off at the deadline, and one
that powers off is waited for."""

import sys
import time
import unittest
from unittest import mock

import kernel_test

BOOT_SECONDS = 1
TIMEOUT_SECONDS = 3


def machine(*lines, hangs):
    """A stand-in for qemu that writes `lines` on its console, and then
    hangs or powers off."""
    script = "".join(f"print({line!r}, flush=True)\n" for line in lines)
    if hangs:
        script += "import time\ntime.sleep(600)\n"
    return [sys.executable, "-c", script]


NO_INIT = "This kernel requires an x86-64 CPU, but only detected an i686 CPU."
INIT = "guessing-game-kernel: ok machine: the clock set to 2147483650, no vDSO"
DONE = "guessing-game-kernel: done, 1 checks, 0 failed"

# The console, whether it hangs, and what run_machine must find: whether
# /init started, and the words of why it stopped the machine and when (None:
# the machine powered off, at once).
CASES = {
    "no_boot": ((NO_INIT,), True, False, ("showed no line of /init within", BOOT_SECONDS)),
    "booted_then_hung": ((INIT,), True, True, ("did not power off within", TIMEOUT_SECONDS)),
    "powered_off": ((INIT, DONE), False, True, None),
    "powered_off_before_init": (("Kernel panic - not syncing",), False, False, None),
}


@mock.patch.object(kernel_test, "BOOT_SECONDS", BOOT_SECONDS)
@mock.patch.object(kernel_test, "TIMEOUT_SECONDS", TIMEOUT_SECONDS)
class RunMachine(unittest.TestCase):
    def test_cases(self):
        for name, (lines, hangs, booted, stop) in CASES.items():
            with self.subTest(name):
                started = time.monotonic()
                status, output, _, stopped, booted_after = kernel_test.run_machine(machine(*lines, hangs=hangs))
                seconds = time.monotonic() - started
                self.assertEqual(output.splitlines(), list(lines))
                self.assertEqual(booted_after is not None, booted)
                if stop:
                    because, bound = stop
                    self.assertIn(because, stopped or "")
                    self.assertIsNone(status)
                    self.assertGreaterEqual(seconds, bound)
                else:
                    self.assertIsNone(stopped)
                    self.assertEqual(status, 0)
                    bound = 0
                self.assertLess(seconds, bound + 1)


if __name__ == "__main__":
    unittest.main()
