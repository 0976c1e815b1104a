#!/usr/bin/env python3
"""Plays the built game the way a person does: over pipes and over a
pseudo-terminal, typing each answer only once its prompt has arrived.

Usage: program_test.py [--emulator=WORD]... [--confined | --confined-if-seen] [--allowed-calls=PROGRAM] GAME
                       [unittest arguments]
       program_test.py --installed [--confined-if-seen] GAME

Every wait has a deadline of its own, a few seconds, so a prompt that is not
flushed before the game waits for input, or a game that hangs, fails the
test in seconds. With --emulator, the game is started through it, and the
deadlines are longer; --confined says that the game was built to confine
itself; --confined-if-seen, for a game whose build is not known, has the
game tell: one that waits for its first guess outside a filter of its own,
on a kernel that has seccomp, was built without the sandbox, and the
suites of the confined game skip, saying so; --allowed-calls names a
program of the game's architecture that lists the calls the filter
allows, from the table the filter is made from, which EmulatedSandbox
needs.

Exits 0 if every test passed, 77 if none failed but some were skipped (what
autopkgtest takes for a skipped test), 1 if any failed or none ran.

program_test.py --list prints the suites, one a line, for CTest to register:
its name, the suite's class, the game it plays and what the build must be;
--list-installed, those that each way of playing an installed game runs.
--installed plays an installed game, Debian's, which is dynamic, unsanitized
and native, in the suites that suit it, as debian/tests/control runs them:
those that need nothing of the build, or with --confined-if-seen those that
need it confined. UnderValgrind is left to the build: valgrind is not among
the package's tests' dependencies.
"""

import argparse
import collections
import ctypes
import fcntl
import functools
import os
import pathlib
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

GAME = []
EMULATOR = []
CONFINED = None
ALLOWED_CALLS = None
SKIPPED_STATUS = 77
# How many times longer everything takes through the emulator, if any.
SLOWDOWN = 1
# The game answers at once: a wait this long is a fault, not a slow machine.
DEADLINE_SECONDS = 3.0

# The game's texts and rules as the tests' copy of the dialogue has them.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from dialogue_copy import (ABOVE, COPY_FILE, EVERY_GUESS, IGNORED, NUMBERS, OPENING, OVER, PROMPT, QUESTION, TEXTS,
                           WIN, WRONG_GUESSES, left, scripts, typed, wrong)

CANNOT_WRITE = TEXTS["cannot_write"].encode()
IGNORED_LINE = IGNORED.encode()

libc = ctypes.CDLL(None)
libc.time.restype = ctypes.c_long
libc.time.argtypes = [ctypes.c_void_p]
libc.srand.argtypes = [ctypes.c_uint]


def deadline_seconds():
    return DEADLINE_SECONDS * SLOWDOWN


def another_number(secret):
    """A wrong guess for the secret."""
    return NUMBERS[(NUMBERS.index(secret) + 1) % len(NUMBERS)]


def secret_for(seconds):
    """The secret the game draws when started in the given second."""
    libc.srand(seconds & 0xFFFFFFFF)
    return NUMBERS[libc.rand() % len(NUMBERS)]


EVERY_GUESS_SCRIPT = EVERY_GUESS.encode()


def every_guess_transcript(secret):
    """What the game shows for EVERY_GUESS_SCRIPT when its secret is `secret`."""
    shown = OPENING
    for made, guess in enumerate(NUMBERS, 1):
        if guess == secret:
            return (shown + WIN + OVER).encode()
        shown += wrong(made)
        if made == WRONG_GUESSES:
            break
        shown += PROMPT
    return (shown + OVER).encode()


def every_guess_transcripts(first_second, last_second):
    """The transcripts of EVERY_GUESS_SCRIPT for a game started in one of these seconds."""
    return {every_guess_transcript(secret_for(second)) for second in range(first_second, last_second + 1)}


# The scripts of endings.json, which the kernel test's /init plays too.
SCRIPTED_ENDINGS = scripts()


def make_nonblocking(descriptor):
    """Sets O_NONBLOCK on an open file, as another program sharing it may leave it."""
    fcntl.fcntl(descriptor, fcntl.F_SETFL, fcntl.fcntl(descriptor, fcntl.F_GETFL) | os.O_NONBLOCK)


def input_is_nonblocking(pid):
    """Whether the standard input of a running process is non-blocking."""
    with open(f"/proc/{pid}/fdinfo/0") as info:
        flags = next(line for line in info if line.startswith("flags:"))
    return bool(int(flags.split()[1], 8) & os.O_NONBLOCK)


def children_cpu_seconds():
    """CPU time, user and system, of the children this process has waited for."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def process_stat(pid):
    """The fields of /proc/PID/stat after the command's name, from the state on."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()


def process_state(pid):
    """The state letter of /proc/PID/stat: R, S, T for stopped, and so on."""
    return process_stat(pid)[0]


def process_cpu_seconds(pid):
    """CPU time, user and system, that a running process has used so far."""
    fields = process_stat(pid)
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def process_writes(pid):
    """How many write calls a running process has made (syscw of /proc/PID/io)."""
    with open(f"/proc/{pid}/io") as io:
        return int(next(line for line in io if line.startswith("syscw:")).split()[1])


def require_pseudo_terminal(test):
    """Skips `test` where no pseudo-terminal can be had, as in some chroots."""
    try:
        ends = os.openpty()
    except OSError as error:
        test.skipTest(f"no pseudo-terminal: {error}")
    for end in ends:
        os.close(end)


def wait_for_state(pid, wanted):
    deadline = time.monotonic() + deadline_seconds()
    while (state := process_state(pid)) not in wanted:
        if time.monotonic() > deadline:
            raise AssertionError(f"process state {state!r}, expected one of {wanted!r}")
        time.sleep(0.01)


class Session:
    """One run of the game, with its output read as it arrives. The game runs
    in a process group of its own, as a shell runs a job. Its standard error
    goes to a file, which holds however much the game writes there."""

    @staticmethod
    def require(test):
        """Skips `test` where this transport cannot be had."""

    def __init__(self, args=(), nonblocking=False, command=None, **popen):
        self.pending = b""
        self.closed = False
        self.errors = tempfile.TemporaryFile()
        self.process = self.start(
            [*(command or GAME), *args], nonblocking, stderr=self.errors, process_group=0, **popen
        )

    def start(self, command, nonblocking, **popen):
        """Starts the game on this transport; sets self.reader and self.writer."""
        raise NotImplementedError

    def encode(self, text):
        """The bytes the game's `text` arrives as."""
        return text.encode()

    def end_input(self, line_started=False):
        raise NotImplementedError

    def close_ends(self):
        """Closes this side of the transport."""
        raise NotImplementedError

    def read_some(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([self.reader], [], [], remaining)[0]:
            return None
        try:
            return os.read(self.reader, 65536)
        except OSError:  # the terminal's other side is gone
            return b""

    def expect(self, text):
        """Waits for exactly `text` and nothing else to have been written."""
        wanted = self.encode(text)
        deadline = time.monotonic() + deadline_seconds()
        while len(self.pending) < len(wanted) and wanted.startswith(self.pending):
            chunk = self.read_some(deadline)
            if not chunk:
                break
            self.pending += chunk
        got, self.pending = self.pending[: len(wanted)], self.pending[len(wanted) :]
        if got != wanted:
            raise AssertionError(f"expected {wanted!r} as {COPY_FILE} has the dialogue, got {got!r}")

    def type(self, text):
        os.write(self.writer, text.encode())

    def finish(self):
        """Waits for the game to exit; returns what it wrote after the last expected text,
        its exit status and what it wrote to standard error."""
        deadline = time.monotonic() + deadline_seconds()
        while chunk := self.read_some(deadline):
            self.pending += chunk
        status = self.process.wait(timeout=deadline_seconds())
        self.errors.seek(0)
        errors = self.errors.read()
        self.close()
        return self.pending, status, errors

    def close(self):
        if self.closed:
            return
        self.closed = True
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.close_ends()
        self.errors.close()


class PipeSession(Session):
    def start(self, command, nonblocking, **popen):
        game_input, self.writer = os.pipe()
        if nonblocking:
            make_nonblocking(game_input)
        process = subprocess.Popen(command, stdin=game_input, stdout=subprocess.PIPE, bufsize=0, **popen)
        os.close(game_input)
        self.reader = process.stdout.fileno()
        return process

    def end_input(self, line_started=False):
        os.close(self.writer)
        self.writer = None

    def close_ends(self):
        if self.writer is not None:
            os.close(self.writer)
        self.process.stdout.close()


class TerminalSession(Session):
    """The game on a pseudo-terminal that does not echo, whose one open file
    is the game's standard input and output."""

    @staticmethod
    def require(test):
        require_pseudo_terminal(test)

    def start(self, command, nonblocking, **popen):
        master, slave = os.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        if nonblocking:
            make_nonblocking(slave)
        process = subprocess.Popen(command, stdin=slave, stdout=slave, close_fds=True, **popen)
        # The terminal hangs up once the game alone holds its side.
        os.close(slave)
        self.reader = self.writer = master
        return process

    def encode(self, text):
        # The terminal turns each line feed into a carriage return and a line feed.
        return text.encode().replace(b"\n", b"\r\n")

    def end_input(self, line_started=False):
        # Ctrl-D ends input at the start of a line; within one it only sends
        # what was typed, and a second Ctrl-D ends input.
        self.type("\x04\x04" if line_started else "\x04")

    def close_ends(self):
        os.close(self.reader)


def wait_for_a_telling_second():
    """Waits for a second whose secret differs from both its neighbours', so
    that a game seeded from the second before or after shows it."""
    while not secret_for((now := libc.time(None)) - 1) != secret_for(now) != secret_for(now + 1):
        time.sleep(1.001 - time.time() % 1)


def wait_for_a_second_drawing(secret):
    """Waits for a second in which the game draws `secret`."""
    while secret_for(libc.time(None)) != secret:
        time.sleep(1.001 - time.time() % 1)


def start_game(
    session_class, args=(), nonblocking=False, command=None, telling_second=False, secret=None, **popen
):
    """Starts the game and returns it with its secret, once its opening lines
    are in. With `telling_second`, only in a second that a seed off by one
    would not draw alike; with `secret`, only in a second that draws it."""
    while True:
        if telling_second:
            wait_for_a_telling_second()
        if secret is not None:
            wait_for_a_second_drawing(secret)
        started = libc.time(None)
        session = session_class(args, nonblocking, command, **popen)
        try:
            session.expect(OPENING)
        except AssertionError:
            session.close()
            raise
        if libc.time(None) == started and secret in (None, secret_for(started)):
            return session, secret_for(started)
        session.close()  # the second changed under us: the draw is unknown


END = "<end of input>"


class Step(collections.namedtuple("Step", "typed shown")):
    """What the player types, its numbers named as dialogue_copy.typed has
    them, and what the game must show next; typed text ending in END ends
    input after it."""

    def typed_for(self, secret):
        return typed(self.typed, secret, __file__)


class Dialogue:
    """The same games, DIALOGUE_CASES below, played over each transport, and
    with standard input blocking or left non-blocking."""

    session_class = None
    nonblocking = False
    # How long the player thinks before typing: long enough, on non-blocking
    # input, for the game to find nothing to read.
    typing_delay = 0.0

    def setUp(self):
        self.session_class.require(self)

    def play(self, *steps, args=(), telling_second=False):
        """Plays `steps`, each typed once what the one before it must show has arrived."""
        session, secret = start_game(self.session_class, args, self.nonblocking, telling_second=telling_second)
        try:
            thinking_started = time.monotonic()
            cpu_before = process_cpu_seconds(session.process.pid)
            for number, step in enumerate(steps, 1):
                time.sleep(self.typing_delay)
                if number == len(steps):
                    thought = time.monotonic() - thinking_started
                    cpu_while_thinking = process_cpu_seconds(session.process.pid) - cpu_before
                typed = step.typed_for(secret)
                if typed.endswith(END):
                    typed = typed.removesuffix(END)
                    session.type(typed)
                    session.end_input(line_started=typed != "" and not typed.endswith("\n"))
                else:
                    session.type(typed)
                session.expect(step.shown)
            rest, status, errors = session.finish()
        finally:
            session.close()
        self.assertEqual(rest, b"", "nothing may follow the end of the game")
        self.assertEqual(status, 0)
        self.assertEqual(errors, b"")
        if self.nonblocking:
            # Input that is not there yet is waited on with poll, not retried
            # in a busy loop.
            self.assertLess(cpu_while_thinking, thought / 2, f"{cpu_while_thinking:.2f} s of CPU in {thought:.2f} s")

    def test_scripted_endings(self):
        for script in SCRIPTED_ENDINGS:
            with self.subTest(script.name):
                session, secret = start_game(self.session_class, nonblocking=self.nonblocking)
                typed_in = script.inputs[NUMBERS.index(secret)]
                try:
                    session.type(typed_in)
                    session.end_input(line_started=typed_in != "" and not typed_in.endswith("\n"))
                    rest, status, errors = session.finish()
                finally:
                    session.close()
                shown = session.encode(OPENING) + rest
                self.assertTrue(
                    shown.endswith(session.encode(script.end)), f"{typed_in!r} for the secret {secret}: {shown!r}"
                )
                self.assertEqual((status, errors), (0, b""))


class DialogueCase(collections.namedtuple("DialogueCase", "name steps args telling_second", defaults=((), False))):
    """One game that every Dialogue suite plays: its name, its steps, the
    game's arguments, and whether it must start in a second whose secret a
    seed off by one would not draw."""


DIALOGUE_CASES = [
    DialogueCase("win_at_once", [Step("{secret}\n", WIN + OVER)]),
    DialogueCase(
        "every_wrong_guess_allowed",
        [
            step
            for made in range(1, WRONG_GUESSES + 1)
            for step in (
                Step(f"{{wrong[{(made - 1) % (len(NUMBERS) - 1)}]}}\n", wrong(made)),
                Step("yes\n", PROMPT if made < WRONG_GUESSES else OVER),
            )
        ],
    ),
    DialogueCase("no_ends_the_game", [Step("{wrong[0]}\n", wrong(1)), Step("no thanks\n", OVER)]),
    DialogueCase(
        "ignored_input_then_win",
        [
            Step("{above}\n", PROMPT),
            Step("{below}\n", PROMPT),
            Step("{far_above}\n", PROMPT),
            Step("{far_below}\n", PROMPT),
            Step("abc\n", PROMPT),
            Step("99999999999\n", PROMPT),
            Step("{wrong[0]}\n", wrong(1)),
            Step("No\n", PROMPT),
            Step("{secret}\n", WIN + OVER),
        ],
    ),
    DialogueCase(
        "guess_and_answer_on_one_line", [Step("{wrong[0]} yes\n", wrong(1) + PROMPT), Step("{secret}\n", WIN + OVER)]
    ),
    DialogueCase("endOfInput_at_guess", [Step(END, OVER)]),
    DialogueCase("endOfInput_at_question", [Step("{wrong[0]}\n", wrong(1)), Step(END, OVER)]),
    DialogueCase("endOfInput_after_ignored_number", [Step("{above}\n", PROMPT), Step(END, OVER)]),
    # Input that ends within a line: the end is reported once, and the game
    # must not wait for it a second time.
    DialogueCase("endOfInput_right_after_wrong_guess", [Step("{wrong[0]}" + END, wrong(1) + OVER)]),
    DialogueCase("endOfInput_right_after_ignored_number", [Step("{above}" + END, PROMPT + OVER)]),
    DialogueCase("endOfInput_right_after_word", [Step("abc" + END, PROMPT + OVER)]),
    DialogueCase("endOfInput_right_after_answer", [Step("{wrong[0]} yes" + END, wrong(1) + PROMPT + OVER)]),
    DialogueCase("no_right_before_endOfInput", [Step("{wrong[0]} no" + END, wrong(1) + OVER)]),
    DialogueCase("arguments_are_ignored", [Step("{secret}\n", WIN + OVER)], args=("--help", "7")),
    DialogueCase(
        "secret_is_drawn_from_the_second_the_game_starts_in", [Step("{secret}\n", WIN + OVER)], telling_second=True
    ),
]


def dialogue_test(case):
    """The test method that plays `case`, named after it so that it can be run alone."""

    def test(self):
        self.play(*case.steps, args=case.args, telling_second=case.telling_second)

    test.__name__ = f"test_{case.name}"
    return test


# Each case a method of its own on every console kind, so that a failure
# names its case and its console, and one case can be run by name.
for dialogue_case in DIALOGUE_CASES:
    if hasattr(Dialogue, f"test_{dialogue_case.name}"):
        raise ValueError(f"two Dialogue tests named {dialogue_case.name}")
    setattr(Dialogue, f"test_{dialogue_case.name}", dialogue_test(dialogue_case))


class PipeDialogue(Dialogue, unittest.TestCase):
    session_class = PipeSession


class TerminalDialogue(Dialogue, unittest.TestCase):
    session_class = TerminalSession


class NonBlockingPipeDialogue(Dialogue, unittest.TestCase):
    session_class = PipeSession
    nonblocking = True
    typing_delay = 0.3


class NonBlockingTerminalDialogue(Dialogue, unittest.TestCase):
    """A terminal's one open file serves as both standard input and output."""

    session_class = TerminalSession
    nonblocking = True
    typing_delay = 0.3

    def test_flags_are_left_as_they_were(self):
        session, secret = start_game(self.session_class, nonblocking=True)
        try:
            time.sleep(self.typing_delay)
            left_nonblocking = input_is_nonblocking(session.process.pid)
            session.type(f"{secret}\n")
            session.expect(WIN + OVER)
            _, status, _ = session.finish()
        finally:
            session.close()
        self.assertEqual(status, 0)
        self.assertTrue(left_nonblocking)


def play_stopped_continued_and_resized(nonblocking, command=None):
    """Plays a game on a terminal that is stopped and continued, as by Ctrl-Z
    and fg, and resized while it waits for a guess; returns what finish does."""
    session, secret = start_game(TerminalSession, nonblocking=nonblocking, command=command)
    try:
        pid = session.process.pid
        wait_for_state(pid, "S")
        os.kill(pid, signal.SIGTSTP)
        wait_for_state(pid, "T")
        os.kill(pid, signal.SIGCONT)
        wait_for_state(pid, "RS")
        fcntl.ioctl(session.writer, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        os.kill(pid, signal.SIGWINCH)
        session.type(f"{another_number(secret)}\n")
        session.expect(wrong(1))
        session.type("no\n")
        session.expect(OVER)
        return session.finish()
    finally:
        session.close()


class JobControl(unittest.TestCase):
    """Stopped, continued and resized while it waits for a guess, the game
    plays on as if nothing happened."""

    def setUp(self):
        require_pseudo_terminal(self)

    def test_blocking_terminal(self):
        self.assertEqual(play_stopped_continued_and_resized(nonblocking=False), (b"", 0, b""))

    def test_nonblocking_terminal(self):
        self.assertEqual(play_stopped_continued_and_resized(nonblocking=True), (b"", 0, b""))


def seccomp_fields(pid="self"):
    """The Seccomp (mode) and Seccomp_filters (count) fields of /proc/PID/status,
    those the kernel has."""
    with open(f"/proc/{pid}/status") as status:
        fields = dict(line.rstrip("\n").split(":\t", 1) for line in status if ":\t" in line)
    return {name: value for name, value in fields.items() if name.startswith("Seccomp")}


def unconfined_by(fields, own):
    """Why the game whose seccomp_fields are `fields` is not in a filter of
    its own, for a test under `own`; None where it is."""
    if fields.get("Seccomp") != "2":
        return f"it waits for input in seccomp mode {fields.get('Seccomp')} (2 is filter mode)"
    if "Seccomp_filters" in own and int(fields["Seccomp_filters"]) != int(own["Seccomp_filters"]) + 1:
        return f"it waits for input under {fields['Seccomp_filters']} filters, its tester under {own['Seccomp_filters']}"
    return None


def fields_while_waiting(command=None, **popen):
    """The seccomp_fields of a game that waits for its first guess, which
    then wins."""
    session, secret = start_game(PipeSession, command=command, **popen)
    try:
        fields = seccomp_fields(session.process.pid)
        session.type(f"{secret}\n")
        session.expect(WIN + OVER)
        session.finish()
    finally:
        session.close()
    return fields


@functools.cache
def seen_unconfined(own_fields):
    """Why the game, played once, is not confined while it waits for its
    first guess; None where it is."""
    return unconfined_by(fields_while_waiting(), dict(own_fields))


class ConfinedGame(unittest.TestCase):
    """Tests of the game inside its filter, on a kernel that enforces it."""

    def setUp(self):
        if not CONFINED:
            self.skipTest("the game was built without the sandbox")
        if EMULATOR:
            self.skipTest("the emulator refuses seccomp filters, and the game plays unconfined")
        own = seccomp_fields()
        if "Seccomp" not in own:
            self.skipTest("the kernel has no seccomp")
        # A filter this test runs under is inherited by the game: only a count
        # of filters tells the game's own from it.
        if own["Seccomp"] != "0" and "Seccomp_filters" not in own:
            self.skipTest("already under a seccomp filter, and the kernel does not count filters")
        self.own = own
        if CONFINED == "if seen" and (unconfined := seen_unconfined(tuple(own.items()))):
            self.skipTest(f"the game was built without the sandbox: {unconfined}")

    def assert_confined(self, fields):
        """Checks the fields of seccomp_fields for the game, read while it waited for input."""
        self.assertIsNone(unconfined_by(fields, self.own))

    def play_wrong_then_right(self, variables, answer="yes"):
        """Plays a wrong guess, `answer` and the secret with `variables` added
        to the environment, checks that the game was confined while it waited
        and wrote the whole dialogue; returns what was left, its status and
        what it wrote on standard error."""
        return self.finish_wrong_then_right(*start_game(PipeSession, env={**os.environ, **variables}), answer)

    def finish_wrong_then_right(self, session, secret, answer="yes"):
        """play_wrong_then_right on a game already started."""
        try:
            fields = seccomp_fields(session.process.pid)
            session.type(f"{another_number(secret)} {answer} {secret}\n")
            session.expect(wrong(1) + PROMPT + WIN + OVER)
            outcome = session.finish()
        finally:
            session.close()
        self.assert_confined(fields)
        return outcome


class Sandbox(ConfinedGame):
    def assert_confined_while_waiting_for_input(self, command=None, **popen):
        self.assert_confined(fields_while_waiting(command, **popen))

    def test_confined_while_waiting_for_input(self):
        self.assert_confined_while_waiting_for_input()

    def test_confined_for_an_unprivileged_player(self):
        """Only root may load a filter without first giving up the means to
        gain privileges; run as root, the suite plays this game as nobody."""
        if os.geteuid() != 0:
            self.assert_confined_while_waiting_for_input()
            return
        nobody = 65534
        with tempfile.TemporaryDirectory() as directory:
            os.chmod(directory, 0o755)  # nobody must reach the game
            game = os.path.join(directory, os.path.basename(GAME[-1]))
            shutil.copy(GAME[-1], game)
            self.assert_confined_while_waiting_for_input(
                command=[game], user=nobody, group=nobody, extra_groups=[]
            )


# The dynamic loader's debugging variables, each of which has it write to
# standard error after the game confined itself, and the variable that has it
# resolve a call each time it is made.
LOADER_VARIABLES = {
    **{f"debug_{value}": {"LD_DEBUG": value}
       for value in ("files", "all", "bindings", "symbols", "reloc", "libs", "versions", "scopes", "statistics")},
    "bind_not": {"LD_BIND_NOT": "1"},
    "bind_not_and_debug_bindings": {"LD_BIND_NOT": "1", "LD_DEBUG": "bindings"},
}
LOADER_LINE = re.compile(rb" *\d+:.*")


class LoaderDebugging(ConfinedGame):
    """A dynamic game, played with the loader's debugging variables inside
    its filter, plays the whole game and keeps the loader's lines on
    standard error."""

    def test_whole_game_inside_the_filter(self):
        for name, variables in LOADER_VARIABLES.items():
            with self.subTest(name):
                rest, status, errors = self.play_wrong_then_right(variables)
                self.assertEqual((rest, status), (b"", 0))
                lines = errors.splitlines()
                if "LD_DEBUG" in variables:
                    self.assertTrue(lines, "the loader writes its lines")
                    for line in lines:
                        self.assertRegex(line, LOADER_LINE)
                else:
                    self.assertEqual(errors, b"")

    def test_whole_game_with_the_lines_in_a_file(self):
        """Told to, the loader writes its lines to a file it opens before
        main; once the game is confined those writes fail, and it plays on."""
        with tempfile.TemporaryDirectory() as directory:
            environment = {**os.environ, "LD_DEBUG": "all", "LD_DEBUG_OUTPUT": os.path.join(directory, "loader")}
            # A game given up before it is played, as start_game gives one up
            # when the second changes under it, leaves a file of its own.
            given_up, _ = start_game(PipeSession, env=environment)
            given_up.close()
            session, secret = start_game(PipeSession, env=environment)
            names = {f"loader.{game.process.pid}" for game in (given_up, session)}
            self.assertEqual(self.finish_wrong_then_right(session, secret), (b"", 0, b""))
            self.assertLessEqual(names, set(os.listdir(directory)))  # the loader adds the process's number
            with open(os.path.join(directory, f"loader.{session.process.pid}"), "rb") as written:
                lines = written.read().splitlines()
        self.assertTrue(lines, "the loader writes its lines before the game is confined")
        for line in lines:
            self.assertRegex(line, LOADER_LINE)


# Tunings of the C library's allocator that users may set: each has malloc
# map or trim memory as it goes, which a game that allocated or freed once
# confined would die of.
ALLOCATOR_VARIABLES = {
    "tunable_mmap_threshold_0": {"GLIBC_TUNABLES": "glibc.malloc.mmap_threshold=0"},
    "mmap_threshold_0": {"MALLOC_MMAP_THRESHOLD_": "0"},
    "top_pad_and_trim_threshold_0": {"MALLOC_TOP_PAD_": "0", "MALLOC_TRIM_THRESHOLD_": "0"},
}


class AllocatorTuning(ConfinedGame):
    """The whole game inside the filter, whatever the allocator is told, with
    an answer longer than a short string keeps in place."""

    def test_whole_game_inside_the_filter(self):
        answer = "y" * 16
        for name, variables in ALLOCATOR_VARIABLES.items():
            with self.subTest(name):
                self.assertEqual(self.play_wrong_then_right(variables, answer), (b"", 0, b""))


def calls_after_sandbox(trace):
    """The system calls in qemu's -strace output after the game tried to
    enter the sandbox, each as its name and its first argument."""
    lines = trace.decode(errors="replace").splitlines()
    start = next(i for i, line in enumerate(lines) if re.match(r"\d+ seccomp\(", line))
    return [match.groups() for line in lines[start + 1 :] if (match := re.match(r"\d+ (\w+)\(([^,)]*)", line))]


# The first arguments of a call the filter allows with any: every value of
# the word it would compare.
ANY_ARGUMENT = range(1 << 32)


@functools.cache
def allowed_calls():
    """The calls the filter allows on the game's architecture, each name (as
    qemu's -strace names it too) with the range of first arguments it is
    allowed with, as the program --allowed-calls names lists them there."""
    listed = subprocess.run([*EMULATOR, ALLOWED_CALLS], check=True, capture_output=True, text=True,
                            timeout=deadline_seconds()).stdout
    return {name: range(int(lowest), int(highest) + 1)
            for name, lowest, highest in (line.split() for line in listed.splitlines())}


class EmulatedSandbox(unittest.TestCase):
    """Where qemu's user mode refuses the filter, its -strace shows what the
    game calls once it would be confined: every way a game ends must keep to
    the calls the filter allows on that architecture."""

    def setUp(self):
        if not CONFINED or not EMULATOR or not os.path.basename(EMULATOR[0]).startswith("qemu-"):
            self.skipTest("needs the sandbox and qemu's user mode")
        if not ALLOWED_CALLS:
            self.fail("needs --allowed-calls, the program that lists the calls the filter allows")
        self.traced = [*EMULATOR, "-strace", GAME[-1]]
        self.allowed = allowed_calls()

    def assert_allowed(self, trace):
        calls = calls_after_sandbox(trace)
        self.assertLessEqual({name for name, _ in calls}, self.allowed.keys())
        for name, argument in calls:
            # A call limited to some descriptors: the filter fails it on any other.
            if self.allowed[name] != ANY_ARGUMENT:
                self.assertIn(int(argument, 0), self.allowed[name], name)

    def run_traced(self, script, **popen):
        popen.setdefault("stdout", subprocess.DEVNULL)
        result = subprocess.run(
            self.traced, input=script, stderr=subprocess.PIPE, timeout=deadline_seconds(), **popen
        )
        self.assert_allowed(result.stderr)
        return result

    def test_scripted_endings(self):
        for script in SCRIPTED_ENDINGS:
            with self.subTest(script.name):
                # Again should the second, and so the secret, change meanwhile.
                while True:
                    started = libc.time(None)
                    typed_in = script.inputs[NUMBERS.index(secret_for(started))]
                    result = self.run_traced(typed_in.encode(), stdout=subprocess.PIPE)
                    if libc.time(None) == started:
                        break
                self.assertTrue(result.stdout.endswith(script.end.encode()), f"{typed_in!r}: {result.stdout!r}")
                self.assertEqual(result.returncode, 0)

    def test_read_error(self):
        directory = os.open("/", os.O_RDONLY)
        try:
            self.assertEqual(self.run_traced(None, stdin=directory).returncode, 0)
        finally:
            os.close(directory)

    def test_write_error_and_its_message(self):
        with open("/dev/full", "wb") as full:
            self.assertEqual(self.run_traced(EVERY_GUESS_SCRIPT, stdout=full).returncode, 1)

    def test_nonblocking_terminal_stopped_continued_and_resized(self):
        _, status, trace = play_stopped_continued_and_resized(nonblocking=True, command=self.traced)
        self.assertEqual(status, 0)
        self.assert_allowed(trace)


SOURCE_TREE = pathlib.Path(__file__).resolve().parents[2]


def readme_example():
    """The README's example game, as (shown, typed) pairs: its block of
    lines after `$ guessing-game`, each split after the prompt it starts with."""
    readme = (SOURCE_TREE / "README.md").read_text()
    block = re.search(r"^```\n\$ guessing-game\n(.*?)^```$", readme, re.MULTILINE | re.DOTALL)
    pairs = []
    for line in block.group(1).splitlines():
        prompt = next((p for p in (PROMPT, QUESTION) if line.startswith(p) and line != p), None)
        pairs.append((prompt, line.removeprefix(prompt)) if prompt else (line + "\n", None))
    return pairs


def manual_example():
    """The manual's example game, as (shown, typed) pairs: the player's input
    is in bold, between \\fB and \\fP."""
    page = (SOURCE_TREE / "doc" / "guessing-game.6.in").read_text()
    block = re.search(r"^\.SH EXAMPLES\n.*?^\.nf\n(.*?)^\.fi$", page, re.MULTILINE | re.DOTALL)
    pairs = []
    for line in block.group(1).splitlines():
        match = re.fullmatch(r"(.*)\\fB(.*)\\fP", line)
        pairs.append((match.group(1), match.group(2)) if match else (line + "\n", None))
    if any("\\" in piece for pair in pairs for piece in pair if piece):
        raise AssertionError(f"the manual's example holds markup this test does not read: {pairs!r}")
    return pairs


class DocumentedGames(unittest.TestCase):
    """The example games that the README and the manual show are what the
    built game shows, played with the same input in a second that draws the
    secret they win with."""

    def play_documented(self, document, pairs):
        # What is shown before each input, each input, and what is shown after the last.
        shown_before, typed_in, shown = [], [], ""
        for text, typed in pairs:
            shown += text
            if typed is not None:
                shown_before.append(shown)
                typed_in.append(typed)
                shown = ""
        shown_after = shown_before[1:] + [shown]
        self.assertTrue(typed_in, "the example has no input")
        self.assertEqual(shown_before[0], OPENING, f"the opening of {document}'s example, against {COPY_FILE}")
        winning = [typed for typed, after in zip(typed_in, shown_after) if after.startswith(WIN)]
        self.assertEqual(len(winning), 1, "the example must show a win, to tell its secret")
        session, _ = start_game(PipeSession, secret=int(winning[0]))
        try:
            for typed, after in zip(typed_in, shown_after):
                session.type(typed + "\n")
                session.expect(after)
            rest, status, errors = session.finish()
        finally:
            session.close()
        self.assertEqual((rest, status, errors), (b"", 0, b""))

    def test_readme(self):
        self.play_documented("README.md", readme_example())

    def test_manual(self):
        self.play_documented("doc/guessing-game.6.in", manual_example())


class UnderValgrind(unittest.TestCase):
    """valgrind refuses the seccomp call, as qemu does, and the game plays
    unconfined; through prctl the filter would confine valgrind itself."""

    def setUp(self):
        if not shutil.which("valgrind"):
            self.skipTest("valgrind is not installed")

    def test_whole_game(self):
        started = libc.time(None)
        result = subprocess.run(
            ["valgrind", "--tool=none", "-q", *GAME], input=EVERY_GUESS_SCRIPT, capture_output=True,
            timeout=10 * deadline_seconds(),
        )
        ended = libc.time(None)
        self.assertIn(
            result.stdout,
            every_guess_transcripts(started, ended),
            f"as {COPY_FILE} has the dialogue; " + result.stderr.decode(errors="replace"),
        )
        self.assertEqual(result.returncode, 0)


class UnreadableInput(unittest.TestCase):
    """Standard input that cannot be read ends the game like end of input."""

    def run_with_stdin(self, **popen):
        result = subprocess.run(GAME, capture_output=True, timeout=deadline_seconds(), **popen)
        self.assertEqual(result.stdout, (OPENING + OVER).encode(), f"as {COPY_FILE} has the dialogue")
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)

    def test_directory(self):
        directory = os.open("/", os.O_RDONLY)
        try:
            self.run_with_stdin(stdin=directory)
        finally:
            os.close(directory)

    def test_closed(self):
        self.run_with_stdin(stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0))

    def test_empty(self):
        self.run_with_stdin(stdin=subprocess.DEVNULL)


def unwritable_full_device():
    """Standard output that refuses every write: /dev/full."""
    return {"stdout": open("/dev/full", "wb")}


def unwritable_closed():
    return {"stdout": subprocess.DEVNULL, "preexec_fn": lambda: os.close(1)}


def unwritable_pipe_without_reader():
    """A pipe whose reader has left, with SIGPIPE ignored: every write fails with EPIPE."""
    reader, writer = os.pipe()
    os.close(reader)
    return {"stdout": os.fdopen(writer, "wb"), "preexec_fn": lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)}


FILE_SIZE_LIMIT = 16


def unwritable_past_the_size_limit():
    """A file the game may not write past its first 16 bytes, with SIGXFSZ
    ignored: every write from there fails with EFBIG."""

    def limit_and_ignore():
        resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    return {"stdout": tempfile.TemporaryFile(), "preexec_fn": limit_and_ignore}


UNWRITABLE_OUTPUTS = {
    "full_device": unwritable_full_device,
    "closed": unwritable_closed,
    "pipe_without_reader": unwritable_pipe_without_reader,
    "past_the_size_limit": unwritable_past_the_size_limit,
}


class UnwritableOutput(unittest.TestCase):
    """A game that could not be shown fails instead of passing for a played one."""

    def run_with_stdout(self, script=EVERY_GUESS_SCRIPT, **popen):
        result = subprocess.run(GAME, input=script, stderr=subprocess.PIPE, timeout=deadline_seconds(), **popen)
        self.assertEqual(result.stderr, CANNOT_WRITE)
        self.assertEqual(result.returncode, 1)

    def test_full_device_in_a_burst(self):
        with open("/dev/full", "wb") as full:
            self.run_with_stdout(IGNORED_LINE * 20_000, stdout=full)

    def play_until_the_reader_leaves(self, typed, **popen):
        """Starts the game, reads a byte of its output and closes the pipe,
        then types `typed` and ends input; returns the game's status and what
        it wrote on standard error."""
        process = subprocess.Popen(
            GAME, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0, **popen
        )
        try:
            ready = select.select([process.stdout], [], [], deadline_seconds())[0]
            self.assertTrue(ready, "the opening lines must arrive")
            self.assertTrue(process.stdout.read(1))
            process.stdout.close()
            process.stdin.write(typed)
            process.stdin.close()
            status = process.wait(timeout=deadline_seconds())
            errors = process.stderr.read()
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()
        return status, errors

    def test_reader_gone_before_the_last_write(self):
        """As in a shell: (trap '' PIPE; sleep 1 | guessing-game | head -c 1)."""
        outcome = self.play_until_the_reader_leaves(
            b"", restore_signals=False, preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        )
        self.assertEqual(outcome, (1, CANNOT_WRITE))

    def test_reader_gone_with_sigpipe_at_its_default(self):
        """As any filter does, the game dies of SIGPIPE, without a word, once
        the reader of its output has left: (sleep 1; echo NUMBER) | guessing-game | head -c 1,
        NUMBER out of the range."""
        # restore_signals, the default, gives the game SIGPIPE at its default
        # disposition, which Python ignores in itself; the guess asks for the
        # next prompt.
        self.assertEqual(self.play_until_the_reader_leaves(IGNORED_LINE, restore_signals=True), (-signal.SIGPIPE, b""))

    def test_past_the_size_limit_with_sigxfsz_at_its_default(self):
        """As any filter does, the game dies of SIGXFSZ, without a word, when
        it writes past the file size limit: (ulimit -f 1; yes NUMBER | guessing-game >file), NUMBER out of
        the range."""
        with tempfile.TemporaryFile() as output:
            result = subprocess.run(
                GAME, input=IGNORED_LINE * 100, stdout=output, stderr=subprocess.PIPE, timeout=deadline_seconds(),
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT)),
            )
            written = os.fstat(output.fileno()).st_size
        self.assertEqual((result.returncode, result.stderr), (-signal.SIGXFSZ, b""))
        self.assertEqual(written, FILE_SIZE_LIMIT)

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            self.run_with_stdout(stdout=full)

    def test_closed(self):
        self.run_with_stdout(stdout=subprocess.DEVNULL, preexec_fn=lambda: os.close(1))

    def test_endless_input_stops_at_the_refused_write(self):
        """Once the system refuses a write for good, the game reads no more,
        as `yes NUMBER | guessing-game >/dev/full` shows, NUMBER out of the range."""
        limit = 1.0 * SLOWDOWN
        with self.subTest("writable_output_keeps_it_reading"):
            # Else the input would end the game by itself, and a game that
            # reads on after a refused write would pass.
            endless = subprocess.Popen(["yes", str(ABOVE)], stdout=subprocess.PIPE)
            game = subprocess.Popen(GAME, stdin=endless.stdout, stdout=subprocess.DEVNULL)
            endless.stdout.close()
            try:
                self.assertRaises(subprocess.TimeoutExpired, game.wait, timeout=limit)
            finally:
                for process in (game, endless):
                    process.kill()
                    process.wait()
        for name, make_output in UNWRITABLE_OUTPUTS.items():
            with self.subTest(name):
                endless = subprocess.Popen(["yes", str(ABOVE)], stdout=subprocess.PIPE)
                output = make_output()
                started = time.monotonic()
                cpu_before = children_cpu_seconds()
                game = subprocess.Popen(GAME, stdin=endless.stdout, stderr=subprocess.PIPE, **output)
                try:
                    status = game.wait(timeout=limit)
                    elapsed = time.monotonic() - started
                    used = children_cpu_seconds() - cpu_before
                    errors = game.stderr.read()
                except subprocess.TimeoutExpired:
                    self.fail(f"still playing after {limit:.1f} s")
                finally:
                    for process in (game, endless):
                        if process.poll() is None:
                            process.kill()
                        process.wait()
                    for file in (game.stderr, endless.stdout, output["stdout"]):
                        if hasattr(file, "close"):
                            file.close()
                self.assertEqual(errors, CANNOT_WRITE)
                self.assertEqual(status, 1)
                self.assertLess(used, limit / 2, f"{used:.2f} s of CPU in {elapsed:.2f} s")


class SlowOutput(unittest.TestCase):
    def test_every_byte_reaches_a_slow_nonblocking_pipe(self):
        guesses = 20_000
        with tempfile.TemporaryFile() as script:
            script.write(IGNORED_LINE * guesses)
            script.seek(0)
            reader, writer = os.pipe()
            make_nonblocking(writer)
            started = time.monotonic()
            used_before = children_cpu_seconds()
            process = subprocess.Popen(GAME, stdin=script, stdout=writer, stderr=subprocess.PIPE)
            os.close(writer)
            received = bytearray()
            try:
                with os.fdopen(reader, "rb", buffering=0) as output:
                    # Each read waits for the game's next write, not for the whole game.
                    while select.select([output], [], [], deadline_seconds())[0] and (chunk := output.read(4096)):
                        received += chunk
                        time.sleep(0.002)
                status = process.wait(timeout=deadline_seconds())
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            elapsed = time.monotonic() - started
            used = children_cpu_seconds() - used_before
            errors = process.stderr.read()
            process.stderr.close()
        expected = (OPENING + PROMPT * guesses + OVER).encode()
        self.assertEqual(len(received), len(expected), f"as {COPY_FILE} has the dialogue")
        self.assertEqual(bytes(received), expected, f"as {COPY_FILE} has the dialogue")
        self.assertEqual((status, errors), (0, b""))
        # A full pipe is waited on with poll, not retried in a busy loop.
        self.assertLess(used, elapsed / 2, f"{used:.2f} s of CPU in {elapsed:.2f} s")


class ScriptedInput(unittest.TestCase):
    def test_many_ignored_guesses_then_endOfInput(self):
        rounds = 70_000
        script = (IGNORED_LINE + b"abc -99999999999\t") * rounds
        result = subprocess.run(GAME, input=script, capture_output=True, timeout=5 * deadline_seconds())
        ignored = 3 * rounds
        self.assertEqual(
            result.stdout, (OPENING + PROMPT * ignored + OVER).encode(), f"as {COPY_FILE} has the dialogue"
        )
        self.assertEqual(result.returncode, 0)

    def test_prompts_cost_no_write_each(self):
        """Output is written when the game is about to wait, not after each
        prompt: piped guesses go out in few writes."""
        guesses = 20_000
        expected = (OPENING + PROMPT * guesses).encode()
        game_input, writer = os.pipe()
        # Within a pipe's capacity: in before the game starts, and the pipe
        # stays open, so that the game waits for more after its last prompt.
        os.write(writer, IGNORED_LINE * guesses)
        try:
            with tempfile.TemporaryFile() as output:
                process = subprocess.Popen(GAME, stdin=game_input, stdout=output, stderr=subprocess.DEVNULL)
                os.close(game_input)
                game_input = None
                try:
                    deadline = time.monotonic() + deadline_seconds()
                    while os.fstat(output.fileno()).st_size < len(expected) and time.monotonic() < deadline:
                        time.sleep(0.01)
                    wait_for_state(process.pid, "S")
                    writes = process_writes(process.pid)
                    os.close(writer)
                    writer = None
                    status = process.wait(timeout=deadline_seconds())
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                output.seek(0)
                shown = output.read()
        finally:
            for end in (game_input, writer):
                if end is not None:
                    os.close(end)
        self.assertEqual(shown, expected + OVER.encode(), f"as {COPY_FILE} has the dialogue")
        self.assertEqual(status, 0)
        # Some 900 KB: a write a page or more on average, not one a prompt.
        self.assertLessEqual(writes, len(expected) // 4096, f"{writes} writes for {len(expected)} bytes")


class Suite(collections.namedtuple("Suite", "name test_case game needs", defaults=(None, "game", ()))):
    """A suite as CTest registers it: the game it plays is the build's own
    or the dynamic one built beside a static game, and it is registered
    only in a build that is everything it needs: "confined" (built with
    the sandbox), "native" (not under an emulator), "qemu" (under qemu's
    user mode), "unsanitized" or "static"."""


SUITES = [
    *(Suite(name) for name in ("PipeDialogue", "TerminalDialogue", "NonBlockingPipeDialogue",
                               "NonBlockingTerminalDialogue", "UnreadableInput", "UnwritableOutput", "SlowOutput",
                               "ScriptedInput", "JobControl", "DocumentedGames")),
    # The confinement is seen on a real kernel; under qemu, which refuses
    # the filter, in a trace of the calls the game makes.
    Suite("Sandbox", needs=("confined", "native")),
    Suite("AllocatorTuning", needs=("confined", "native")),
    Suite("AllocatorTuning.dynamic", "AllocatorTuning", "dynamic", ("confined", "native", "static")),
    Suite("LoaderDebugging", game="dynamic", needs=("confined", "native")),
    Suite("EmulatedSandbox", needs=("confined", "qemu")),
    # valgrind cannot run the sanitizers' runtime, nor another architecture's game.
    Suite("UnderValgrind", needs=("native", "unsanitized")),
]


# What an installed game is, in the words of the suites' needs.
INSTALLED = {"native", "confined"}


def installed_suites(confined):
    """The suites of the installed game, each once: those that need it
    confined, or those that need nothing."""
    return [suite.name for suite in SUITES if suite.test_case is None and set(suite.needs) <= INSTALLED
            and ("confined" in suite.needs) == confined]


def list_suites():
    """Prints SUITES for CTest; fails on a suite with tests that is not
    among them, which nothing would run."""
    listed = {suite.test_case or suite.name for suite in SUITES}
    loader = unittest.TestLoader()
    unlisted = [name for name, value in globals().items()
                if isinstance(value, type) and issubclass(value, unittest.TestCase)
                and loader.getTestCaseNames(value) and name not in listed]
    if unlisted:
        sys.exit(f"suites that no one registers: {', '.join(unlisted)}")
    for suite in SUITES:
        print(suite.name, suite.test_case or suite.name, suite.game, *suite.needs)


if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        list_suites()
        sys.exit(0)
    if sys.argv[1:] == ["--list-installed"]:
        print("--installed:", *installed_suites(False))
        print("--installed --confined-if-seen:", *installed_suites(True))
        sys.exit(0)
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--emulator", action="append", default=[])
    confinement = parser.add_mutually_exclusive_group()
    confinement.add_argument("--confined", action="store_const", const="built", default=None)
    confinement.add_argument("--confined-if-seen", dest="confined", action="store_const", const="if seen")
    parser.add_argument("--allowed-calls")
    parser.add_argument("--installed", action="store_true")
    parser.add_argument("game")
    options, rest = parser.parse_known_args()
    if options.installed:
        named = [word for word in rest if not word.startswith("-")]
        if named:
            parser.error(f"--installed chooses the suites itself: {' '.join(named)}")
        rest += installed_suites(options.confined == "if seen")
    EMULATOR = options.emulator
    GAME = [*EMULATOR, os.path.abspath(options.game)]
    CONFINED = options.confined
    ALLOWED_CALLS = options.allowed_calls
    SLOWDOWN = 4 if EMULATOR else 1
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False).result
    if not result.wasSuccessful() or not result.testsRun:
        sys.exit(1)
    if result.skipped:
        # unittest's "OK (skipped=N)" reads like a pass: say what did not run.
        print(f"SKIPPED: {len(result.skipped)} of {result.testsRun} tests did not run:", file=sys.stderr)
        for test, reason in result.skipped:
            print(f"  {test.id()}: {reason}", file=sys.stderr)
        sys.exit(SKIPPED_STATUS)
    sys.exit(0)
