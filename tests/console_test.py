#!/usr/bin/env python3
"""Plays the built game the way a person does: over pipes and over a
pseudo-terminal, typing each answer only once its prompt has arrived.

Usage: console_test.py [--emulator=WORD]... [--confined] [--sandbox=CALL-NAMES] GAME [unittest arguments]

Every wait has a deadline, so a prompt that is not flushed before the game
waits for input fails the test instead of hanging it. With --emulator, the
game is started through it; --confined says that the game was built to
confine itself, and --sandbox, which implies it, names the program
CALL-NAMES that prints the system calls it allows (run through the
emulator too).

Exits 0 if every test passed, 77 if none failed but some were skipped (what
autopkgtest takes for a skipped test), 1 if any failed or none ran.
"""

import argparse
import ctypes
import fcntl
import os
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
CONFINED = False
ALLOWED_CALLS = None
SKIPPED_STATUS = 77
DEADLINE_SECONDS = 10.0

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


def process_state(pid):
    """The state letter of /proc/PID/stat: R, S, T for stopped, and so on."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def require_pseudo_terminal(test):
    """Skips `test` where no pseudo-terminal can be had, as in some chroots."""
    try:
        ends = os.openpty()
    except OSError as error:
        test.skipTest(f"no pseudo-terminal: {error}")
    for end in ends:
        os.close(end)


def wait_for_state(pid, wanted):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while (state := process_state(pid)) not in wanted:
        if time.monotonic() > deadline:
            raise AssertionError(f"process state {state!r}, expected one of {wanted!r}")
        time.sleep(0.01)


class Session:
    """One run of the game, with its output read as it arrives. The game runs
    in a process group of its own, as a shell runs a job."""

    def __init__(self, transport, args=(), nonblocking=False, command=None, **popen):
        command = command or GAME
        self.transport = transport
        self.pending = b""
        self.closed = False
        if transport == "pty":
            master, slave = os.openpty()
            attributes = termios.tcgetattr(slave)
            attributes[3] &= ~termios.ECHO
            termios.tcsetattr(slave, termios.TCSANOW, attributes)
            if nonblocking:
                make_nonblocking(slave)
            self.process = subprocess.Popen(
                [*command, *args], stdin=slave, stdout=slave, stderr=subprocess.PIPE, close_fds=True, process_group=0,
                **popen,
            )
            # The terminal hangs up once the game alone holds its side.
            os.close(slave)
            self.reader = self.writer = master
        else:
            game_input, self.writer = os.pipe()
            if nonblocking:
                make_nonblocking(game_input)
            self.process = subprocess.Popen(
                [*command, *args], stdin=game_input, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0,
                process_group=0, **popen,
            )
            os.close(game_input)
            self.reader = self.process.stdout.fileno()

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

    def end_input(self, line_started=False):
        if self.transport == "pty":
            # Ctrl-D ends input at the start of a line; within one it only
            # sends what was typed, and a second Ctrl-D ends input.
            self.type("\x04\x04" if line_started else "\x04")
        else:
            os.close(self.writer)
            self.writer = None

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
            if self.writer is not None:
                os.close(self.writer)
            self.process.stdout.close()
        self.process.stderr.close()


def start_game(transport, args=(), nonblocking=False, command=None, **popen):
    """Starts the game and returns it with its secret, once its opening lines are in."""
    while True:
        started = libc.time(None)
        session = Session(transport, args, nonblocking, command, **popen)
        try:
            session.expect(left(3) + PROMPT)
        except AssertionError:
            session.close()
            raise
        if libc.time(None) == started:
            return session, secret_for(started)
        session.close()  # the second changed under us: the draw is unknown


END = "<end of input>"


class Dialogue:
    """The same games, played over each transport, and with standard input
    blocking or left non-blocking."""

    transport = None
    nonblocking = False
    # How long the player thinks before typing: long enough, on non-blocking
    # input, for the game to find nothing to read.
    typing_delay = 0.0

    def setUp(self):
        if self.transport == "pty":
            require_pseudo_terminal(self)

    def play(self, steps, args=()):
        """Plays `steps`, pairs of what to type and what must follow, built from
        the secret. Typed text ending in END ends input after it."""
        session, secret = start_game(self.transport, args, self.nonblocking)
        others = [n for n in range(4) if n != secret]
        try:
            for typed, shown in steps(secret, others):
                time.sleep(self.typing_delay)
                if typed.endswith(END):
                    typed = typed.removesuffix(END)
                    session.type(typed)
                    session.end_input(line_started=typed != "" and not typed.endswith("\n"))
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
        self.play(lambda s, o: [(END, OVER)])

    def test_endOfInput_at_question(self):
        self.play(lambda s, o: [(f"{o[0]}\n", wrong(2)), (END, OVER)])

    def test_endOfInput_after_ignored_number(self):
        self.play(lambda s, o: [("5\n", PROMPT), (END, OVER)])

    # Input that ends within a line: the end is reported once, and the game
    # must not wait for it a second time.
    def test_endOfInput_right_after_wrong_guess(self):
        self.play(lambda s, o: [(f"{o[0]}{END}", wrong(2) + OVER)])

    def test_endOfInput_right_after_ignored_number(self):
        self.play(lambda s, o: [(f"5{END}", PROMPT + OVER)])

    def test_endOfInput_right_after_word(self):
        self.play(lambda s, o: [(f"abc{END}", PROMPT + OVER)])

    def test_endOfInput_right_after_answer(self):
        self.play(lambda s, o: [(f"{o[0]} yes{END}", wrong(2) + PROMPT + OVER)])

    def test_no_right_before_endOfInput(self):
        self.play(lambda s, o: [(f"{o[0]} no{END}", wrong(2) + OVER)])

    def test_arguments_are_ignored(self):
        self.play(lambda s, o: [(f"{s}\n", WIN + OVER)], args=("--help", "7"))


class PipeDialogue(Dialogue, unittest.TestCase):
    transport = "pipe"


class TerminalDialogue(Dialogue, unittest.TestCase):
    transport = "pty"


class NonBlockingPipeDialogue(Dialogue, unittest.TestCase):
    transport = "pipe"
    nonblocking = True
    typing_delay = 0.3


class NonBlockingTerminalDialogue(Dialogue, unittest.TestCase):
    """A terminal's one open file serves as both standard input and output."""

    transport = "pty"
    nonblocking = True
    typing_delay = 0.3

    def test_flags_are_left_as_they_were(self):
        session, secret = start_game(self.transport, nonblocking=True)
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
    session, secret = start_game("pty", nonblocking=nonblocking, command=command)
    try:
        pid = session.process.pid
        wait_for_state(pid, "S")
        os.kill(pid, signal.SIGTSTP)
        wait_for_state(pid, "T")
        os.kill(pid, signal.SIGCONT)
        wait_for_state(pid, "RS")
        fcntl.ioctl(session.writer, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        os.kill(pid, signal.SIGWINCH)
        session.type(f"{(secret + 1) % 4}\n")
        session.expect(wrong(2))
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


class Sandbox(unittest.TestCase):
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

    def assert_confined_while_waiting_for_input(self, command=None, **popen):
        session, secret = start_game("pipe", command=command, **popen)
        try:
            fields = seccomp_fields(session.process.pid)
            session.type(f"{secret}\n")
            session.expect(WIN + OVER)
            session.finish()
        finally:
            session.close()
        self.assertEqual(fields.get("Seccomp"), "2", "2 is filter mode")
        if "Seccomp_filters" in self.own:
            self.assertEqual(int(fields["Seccomp_filters"]), int(self.own["Seccomp_filters"]) + 1)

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


def calls_after_sandbox(trace):
    """The system calls in qemu's -strace output after the game tried to
    enter the sandbox."""
    lines = trace.decode(errors="replace").splitlines()
    start = next(i for i, line in enumerate(lines) if re.match(r"\d+ seccomp\(", line))
    return {match.group(1) for line in lines[start + 1 :] if (match := re.match(r"\d+ (\w+)\(", line))}


class EmulatedSandbox(unittest.TestCase):
    """Where qemu's user mode refuses the filter, its -strace shows what the
    game calls once it would be confined: every way a game ends must keep to
    the calls the filter allows on that architecture."""

    def setUp(self):
        if ALLOWED_CALLS is None or not EMULATOR or not os.path.basename(EMULATOR[0]).startswith("qemu-"):
            self.skipTest("needs the sandbox and qemu's user mode")
        self.traced = [*EMULATOR, "-strace", GAME[-1]]

    def assert_allowed(self, trace):
        self.assertLessEqual(calls_after_sandbox(trace), ALLOWED_CALLS)

    def run_traced(self, script, **popen):
        popen.setdefault("stdout", subprocess.DEVNULL)
        result = subprocess.run(self.traced, input=script, stderr=subprocess.PIPE, timeout=DEADLINE_SECONDS, **popen)
        self.assert_allowed(result.stderr)
        return result.returncode

    def test_scripted_endings(self):
        for script in (b"0 yes 1 yes 2 yes 3\n", b"0 no 1 no 2 no 3 no", b"", b"5 abc 99999999999"):
            with self.subTest(script=script):
                self.assertEqual(self.run_traced(script), 0)

    def test_read_error(self):
        directory = os.open("/", os.O_RDONLY)
        try:
            self.assertEqual(self.run_traced(None, stdin=directory), 0)
        finally:
            os.close(directory)

    def test_write_error_and_its_message(self):
        with open("/dev/full", "wb") as full:
            self.assertEqual(self.run_traced(b"0 1 2 3", stdout=full), 1)

    def test_nonblocking_terminal_stopped_continued_and_resized(self):
        _, status, trace = play_stopped_continued_and_resized(nonblocking=True, command=self.traced)
        self.assertEqual(status, 0)
        self.assert_allowed(trace)


class UnreadableInput(unittest.TestCase):
    """Standard input that cannot be read ends the game like end of input."""

    def run_with_stdin(self, **popen):
        result = subprocess.run(GAME, capture_output=True, timeout=DEADLINE_SECONDS, **popen)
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

    def run_with_stdout(self, script=b"0 1 2 3", **popen):
        result = subprocess.run(GAME, input=script, stderr=subprocess.PIPE, timeout=DEADLINE_SECONDS, **popen)
        self.assertEqual(result.stderr, b"guessing-game: cannot write to standard output\n")
        self.assertEqual(result.returncode, 1)

    def test_full_device_in_a_burst(self):
        with open("/dev/full", "wb") as full:
            self.run_with_stdout(b"5 " * 20_000, stdout=full)

    def test_reader_gone_before_the_last_write(self):
        """As in a shell: (trap '' PIPE; sleep 1 | guessing-game | head -c 1)."""
        process = subprocess.Popen(
            GAME, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0,
            restore_signals=False, preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN),
        )
        try:
            ready = select.select([process.stdout], [], [], DEADLINE_SECONDS)[0]
            self.assertTrue(ready, "the opening lines must arrive")
            self.assertTrue(process.stdout.read(1))
            process.stdout.close()
            process.stdin.close()
            status = process.wait(timeout=DEADLINE_SECONDS)
            errors = process.stderr.read()
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()
        self.assertEqual(errors, b"guessing-game: cannot write to standard output\n")
        self.assertEqual(status, 1)

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            self.run_with_stdout(stdout=full)

    def test_closed(self):
        self.run_with_stdout(stdout=subprocess.DEVNULL, preexec_fn=lambda: os.close(1))


class SlowOutput(unittest.TestCase):
    def test_every_byte_reaches_a_slow_nonblocking_pipe(self):
        guesses = 20_000
        with tempfile.TemporaryFile() as script:
            script.write(b"5\n" * guesses)
            script.seek(0)
            reader, writer = os.pipe()
            make_nonblocking(writer)
            started = time.monotonic()
            used_before = children_cpu_seconds()
            process = subprocess.Popen(GAME, stdin=script, stdout=writer, stderr=subprocess.PIPE)
            os.close(writer)
            received = bytearray()
            with os.fdopen(reader, "rb", buffering=0) as output:
                while chunk := output.read(4096):
                    received += chunk
                    time.sleep(0.002)
            status = process.wait(timeout=DEADLINE_SECONDS)
            elapsed = time.monotonic() - started
            used = children_cpu_seconds() - used_before
            errors = process.stderr.read()
            process.stderr.close()
        expected = (left(3) + PROMPT * (guesses + 1) + OVER).encode()
        self.assertEqual(len(received), len(expected))
        self.assertEqual(bytes(received), expected)
        self.assertEqual((status, errors), (0, b""))
        # A full pipe is waited on with poll, not retried in a busy loop.
        self.assertLess(used, elapsed / 2, f"{used:.2f} s of CPU in {elapsed:.2f} s")


class ScriptedInput(unittest.TestCase):
    def test_many_ignored_guesses_then_endOfInput(self):
        rounds = 70_000
        script = b"4\nabc -99999999999\t" * rounds
        result = subprocess.run(GAME, input=script, capture_output=True, timeout=60)
        ignored = 3 * rounds
        self.assertEqual(result.stdout, (left(3) + PROMPT * (ignored + 1) + OVER).encode())
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--confined", action="store_true")
    parser.add_argument("--sandbox", metavar="CALL-NAMES")
    parser.add_argument("game")
    options, rest = parser.parse_known_args()
    EMULATOR = options.emulator
    GAME = [*EMULATOR, os.path.abspath(options.game)]
    CONFINED = options.confined or options.sandbox is not None
    if options.sandbox:
        names = subprocess.run([*EMULATOR, options.sandbox], capture_output=True, check=True, timeout=DEADLINE_SECONDS)
        ALLOWED_CALLS = set(names.stdout.decode().split())
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False).result
    if not result.wasSuccessful() or not result.testsRun:
        sys.exit(1)
    sys.exit(SKIPPED_STATUS if result.skipped else 0)
