#!/usr/bin/env python3
"""Plays the built game the way a person does: over pipes and over a
pseudo-terminal, typing each answer only once its prompt has arrived.

Usage: console_test.py GAME [unittest arguments]

Every wait has a deadline, so a prompt that is not flushed before the game
waits for input fails the test instead of hanging it.
"""

import ctypes
import os
import select
import subprocess
import sys
import termios
import time
import unittest

GAME = None
DEADLINE_SECONDS = 5.0

PROMPT = "Guess a number between 0 and 3 (inclusive): "
QUESTION = "would you like to keep guessing? (yes or no) "
WIN = "you win!\n"
OVER = "Game over!\n"

libc = ctypes.CDLL(None)
libc.time.restype = ctypes.c_long
libc.time.argtypes = [ctypes.c_void_p]
libc.srand.argtypes = [ctypes.c_uint]


def left(count):
    return f"You have {count} left\n"


def wrong(count):
    return "Guess again\n" + left(count) + QUESTION


def secret_for(seconds):
    """The secret the game draws when started in the given second."""
    libc.srand(seconds & 0xFFFFFFFF)
    return libc.rand() % 4


class Session:
    """One run of the game, with its output read as it arrives."""

    def __init__(self, transport, args=()):
        self.transport = transport
        self.pending = b""
        self.closed = False
        if transport == "pty":
            master, slave = os.openpty()
            attributes = termios.tcgetattr(slave)
            attributes[3] &= ~termios.ECHO
            termios.tcsetattr(slave, termios.TCSANOW, attributes)
            self.process = subprocess.Popen(
                [GAME, *args], stdin=slave, stdout=slave, stderr=subprocess.PIPE, close_fds=True
            )
            os.close(slave)
            self.reader = self.writer = master
        else:
            self.process = subprocess.Popen(
                [GAME, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0
            )
            self.reader = self.process.stdout.fileno()
            self.writer = self.process.stdin.fileno()

    def encode(self, text):
        data = text.encode()
        # The terminal turns each line feed into a carriage return and a line feed.
        return data.replace(b"\n", b"\r\n") if self.transport == "pty" else data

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
        deadline = time.monotonic() + DEADLINE_SECONDS
        while len(self.pending) < len(wanted) and wanted.startswith(self.pending):
            chunk = self.read_some(deadline)
            if not chunk:
                break
            self.pending += chunk
        got, self.pending = self.pending[: len(wanted)], self.pending[len(wanted) :]
        if got != wanted:
            raise AssertionError(f"expected {wanted!r}, got {got!r}")

    def type(self, text):
        os.write(self.writer, text.encode())

    def end_input(self):
        if self.transport == "pty":
            self.type("\x04")  # Ctrl-D at the start of a line
        else:
            self.process.stdin.close()

    def finish(self):
        """Waits for the game to exit; returns what it wrote after the last expected text,
        its exit status and what it wrote to standard error."""
        deadline = time.monotonic() + DEADLINE_SECONDS
        while chunk := self.read_some(deadline):
            self.pending += chunk
        status = self.process.wait(timeout=DEADLINE_SECONDS)
        errors = self.process.stderr.read()
        self.close()
        return self.pending, status, errors

    def close(self):
        if self.closed:
            return
        self.closed = True
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.transport == "pty":
            os.close(self.reader)
        else:
            for stream in (self.process.stdin, self.process.stdout):
                if not stream.closed:
                    stream.close()
        self.process.stderr.close()


def start_game(transport, args=()):
    """Starts the game and returns it with its secret, once its opening lines are in."""
    while True:
        started = libc.time(None)
        session = Session(transport, args)
        try:
            session.expect(left(3) + PROMPT)
        except AssertionError:
            session.close()
            raise
        if libc.time(None) == started:
            return session, secret_for(started)
        session.close()  # the second changed under us: the draw is unknown


class Dialogue:
    """The same games, played over each transport."""

    transport = None

    def play(self, steps, args=()):
        """Plays `steps`, pairs of what to type and what must follow, built from the secret."""
        session, secret = start_game(self.transport, args)
        others = [n for n in range(4) if n != secret]
        try:
            for typed, shown in steps(secret, others):
                if typed is None:
                    session.end_input()
                else:
                    session.type(typed)
                session.expect(shown)
            rest, status, errors = session.finish()
        finally:
            session.close()
        self.assertEqual(rest, b"", "nothing may follow the end of the game")
        self.assertEqual(status, 0)
        self.assertEqual(errors, b"")

    def test_win_at_once(self):
        self.play(lambda s, o: [(f"{s}\n", WIN + OVER)])

    def test_three_wrong_guesses(self):
        self.play(
            lambda s, o: [
                (f"{o[0]}\n", wrong(2)),
                ("yes\n", PROMPT),
                (f"{o[1]}\n", wrong(1)),
                ("yes\n", PROMPT),
                (f"{o[2]}\n", wrong(0)),
                ("yes\n", OVER),
            ]
        )

    def test_no_ends_the_game(self):
        self.play(lambda s, o: [(f"{o[0]}\n", wrong(2)), ("no thanks\n", OVER)])

    def test_ignored_input_then_win(self):
        self.play(
            lambda s, o: [
                ("7\n", PROMPT),
                ("-1\n", PROMPT),
                ("abc\n", PROMPT),
                ("99999999999\n", PROMPT),
                (f"{o[0]}\n", wrong(2)),
                ("No\n", PROMPT),
                (f"{s}\n", WIN + OVER),
            ]
        )

    def test_guess_and_answer_on_one_line(self):
        self.play(lambda s, o: [(f"{o[0]} yes\n", wrong(2) + PROMPT), (f"{s}\n", WIN + OVER)])

    def test_endOfInput_at_guess(self):
        self.play(lambda s, o: [(None, OVER)])

    def test_endOfInput_at_question(self):
        self.play(lambda s, o: [(f"{o[0]}\n", wrong(2)), (None, OVER)])

    def test_endOfInput_after_ignored_number(self):
        self.play(lambda s, o: [("5\n", PROMPT), (None, OVER)])

    def test_arguments_are_ignored(self):
        self.play(lambda s, o: [(f"{s}\n", WIN + OVER)], args=("--help", "7"))


class PipeDialogue(Dialogue, unittest.TestCase):
    transport = "pipe"


class TerminalDialogue(Dialogue, unittest.TestCase):
    transport = "pty"


class UnreadableInput(unittest.TestCase):
    """Standard input that cannot be read ends the game like end of input."""

    def run_with_stdin(self, **popen):
        result = subprocess.run([GAME], capture_output=True, timeout=DEADLINE_SECONDS, **popen)
        self.assertEqual(result.stdout, (left(3) + PROMPT + OVER).encode())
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


class UnwritableOutput(unittest.TestCase):
    """A game that could not be shown fails instead of passing for a played one."""

    def run_with_stdout(self, **popen):
        result = subprocess.run([GAME], input=b"0 1 2 3", stderr=subprocess.PIPE, timeout=DEADLINE_SECONDS, **popen)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"guessing-game: cannot write to standard output\n")

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            self.run_with_stdout(stdout=full)

    def test_closed(self):
        self.run_with_stdout(stdout=subprocess.DEVNULL, preexec_fn=lambda: os.close(1))


class ScriptedInput(unittest.TestCase):
    def test_many_ignored_guesses_then_endOfInput(self):
        rounds = 70_000
        script = b"4\nabc -99999999999\t" * rounds
        result = subprocess.run([GAME], input=script, capture_output=True, timeout=30)
        ignored = 3 * rounds
        self.assertEqual(result.stdout, (left(3) + PROMPT * (ignored + 1) + OVER).encode())
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    GAME = os.path.abspath(sys.argv.pop(1))
    unittest.main()
