#!/usr/bin/env python3
"""Starts the installed game from its desktop entry as a desktop does, and
plays a whole game in the terminal window that the entry opens.

Usage: desktop_launch_test.py --entry=ENTRY --scratch=DIR [--screenshot=PNG]
       desktop_launch_test.py --build-dir=BUILD --entry-id=ID --scratch=DIR [--screenshot=PNG]

With --build-dir, the build is first installed under a prefix in DIR whose
name holds the characters that the entry's command must quote or escape,
and the entry ID.desktop taken from there; with --entry, an entry already
installed is started. The entry must pass desktop-file-validate first. An
X server of its own (Xvfb) shows the window. GLib's launcher (gio launch)
starts the entry and, as Terminal=true asks, a terminal for it:
the only one its PATH holds, xterm. The test types with xdotool, each answer
only once the window shows its prompt, and reads the window's text back
through xterm's own print-immediate action, which writes the screen's
lines to a file: the text xterm shows, not a picture of it to be read
again. The whole dialogue must be on the screen, up to its last line, then
a line of its own that says Enter closes the window; the window must be
titled with the entry's name, stay until Enter is pressed, then close. A
screenshot of the finished game is left at PNG.

Exits 0 if the game played so, 77 if the machine lacks a program it needs
(saying which), 1 otherwise.
"""

import argparse
import configparser
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

SKIPPED_STATUS = 77
# The game answers at once; the terminal and the X server take a little
# longer to start, the more so on a busy machine.
DEADLINE_SECONDS = 20.0
# How long the window must stay after the game has ended.
LINGER_SECONDS = 1.0
SCREEN_ROWS = 24

# The game's texts and rules as the tests' copy of the dialogue has them;
# the window shows a line without its end, a prompt without its last space.
COPY_FILE = pathlib.Path(__file__).resolve().parents[1] / "data" / "dialogue.json"
DIALOGUE = json.loads(COPY_FILE.read_text())
TEXTS = DIALOGUE["texts"]
RULES = DIALOGUE["rules"]
PROMPT = TEXTS["prompt"].rstrip()
QUESTION = TEXTS["question"].rstrip()
WIN = TEXTS["win"].rstrip()
OVER = TEXTS["over"].rstrip()
AGAIN = TEXTS["again"].rstrip()
NUMBERS = range(RULES["lowest_number"], RULES["highest_number"] + 1)
WRONG_GUESSES = RULES["wrong_guesses"]
# What the entry's command says after the game.
CLOSING_LINE = "Press Enter to close this window."
# An install prefix with a space, $, % and quotes, which the entry's Exec must
# pass on as they are. CMake takes a backslash in a prefix for a separator.
ODD_PREFIX = """odd prefix $HOME 100% "quoted" `ticked` it's"""

# Each program, and the Debian package that has it.
PROGRAMS = {
    "Xvfb": "xvfb",
    "xterm": "xterm",
    "xdotool": "xdotool",
    "gio": "libglib2.0-bin",
    "import": "imagemagick",
    "sh": "dash",
    "desktop-file-validate": "desktop-file-utils",
}


class Failure(Exception):
    pass


def count(wrong_guesses_left):
    return f"{TEXTS['count_opening']}{wrong_guesses_left}{TEXTS['count_closing']}".rstrip()


def expected_dialogue(secret):
    """The window's lines after guessing each number in turn, answering yes."""
    lines = [count(WRONG_GUESSES)]
    left = WRONG_GUESSES
    for guess in NUMBERS:
        lines.append(f"{PROMPT} {guess}")
        if guess == secret:
            return lines + [WIN, OVER]
        left -= 1
        lines += [AGAIN, count(left), f"{QUESTION} yes"]
        if not left:
            break
    return lines + [OVER]


def wait_for(what, condition, deadline=DEADLINE_SECONDS):
    end = time.monotonic() + deadline
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure(f"no {what} within {deadline:.0f} s")
        time.sleep(0.05)


class Desktop:
    """An X server, and a terminal window on it that the launcher opened."""

    def __init__(self, scratch, programs):
        self.scratch = scratch
        self.programs = programs
        self.screen_prefix = scratch / "screen"
        self.server = None
        self.window = None
        self.environment = None
        self.shown = []

    def start_server(self):
        read_end, write_end = os.pipe()
        with open(self.scratch / "Xvfb.log", "w") as log:
            self.server = subprocess.Popen(
                [self.programs["Xvfb"], "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                 "800x600x24"], pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            display = displayfd.readline().strip()
        if not display:
            raise Failure(f"Xvfb did not start: see {self.scratch / 'Xvfb.log'}")
        # The terminal's resources: F12 prints the visible screen, as plain
        # text, to a file named from the prefix.
        resources = self.scratch / "xterm.resources"
        resources.write_text(f"XTerm*printFileImmediate: {self.screen_prefix}\n"
                             "XTerm*printOptsImmediate: 1\n"
                             "XTerm*printModeImmediate: 0\n"
                             f"XTerm*VT100.geometry: 80x{SCREEN_ROWS}\n"
                             "XTerm*VT100.translations: #override <Key>F12: print-immediate()\n")
        # The launcher finds the terminal, and the terminal the shell of the
        # entry's command, by PATH: xterm is the only terminal there.
        path = self.scratch / "path"
        shutil.rmtree(path, ignore_errors=True)
        path.mkdir()
        for name in ["xterm", "sh"]:
            (path / name).symlink_to(self.programs[name])
        self.environment = {
            "DISPLAY": f":{display}",
            "PATH": str(path),
            "HOME": str(self.scratch),
            "XENVIRONMENT": str(resources),
            "LANG": "C.UTF-8",
        }

    def run(self, name, *arguments, check=True):
        return subprocess.run([self.programs[name], *arguments], env=self.environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, check=check, timeout=DEADLINE_SECONDS)

    def windows(self):
        return self.run("xdotool", "search", "--onlyvisible", "--class", "XTerm", check=False).stdout.split()

    def launch(self, entry):
        # The terminal inherits the launcher's output: a file, not a pipe
        # that would stay open until the terminal closes.
        log = self.scratch / "launch.log"
        with open(log, "w") as output:
            status = subprocess.run([self.programs["gio"], "launch", str(entry)], env=self.environment,
                                    stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                    timeout=DEADLINE_SECONDS).returncode
        if status != 0:
            raise Failure(f"gio launch {entry} failed ({status}): {log.read_text()}")
        windows = wait_for("terminal window", self.windows)
        if len(windows) != 1:
            raise Failure(f"the launch opened {len(windows)} terminal windows, not one")
        self.window = windows[0]
        # No window manager gives it the focus: the test does, as a click would.
        self.run("xdotool", "windowfocus", "--sync", self.window)

    def window_name(self):
        return self.run("xdotool", "getwindowname", self.window).stdout.rstrip("\n")

    def window_exists(self):
        return self.window in self.windows()

    def screen(self):
        """The window's lines as xterm shows them, trailing blanks dropped."""
        for old in self.scratch.glob(self.screen_prefix.name + "*"):
            old.unlink()
        if not self.window_exists():
            raise Failure("the terminal window closed")
        self.run("xdotool", "key", "F12")

        def printed():
            for file in self.scratch.glob(self.screen_prefix.name + "*"):
                text = file.read_text(errors="replace")
                # Written whole once it has every row.
                if text.count("\n") >= SCREEN_ROWS:
                    return text
            return None

        lines = [line.rstrip() for line in wait_for("print of the screen", printed).splitlines()]
        while lines and not lines[-1]:
            lines.pop()
        self.shown = lines
        return lines

    def wait_for_screen(self, what, condition):
        try:
            return wait_for(what, lambda: condition(self.screen()) and self.shown)
        except Failure as failure:
            raise Failure(f"{failure}; the window last showed:\n" + "\n".join(self.shown)) from None

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)
        self.run("xdotool", "key", "Return")

    def screenshot(self, png):
        self.run("import", "-window", self.window, str(png))

    def stop(self):
        if self.server:
            self.server.terminate()
            self.server.wait()


def last_line_is(text):
    return lambda lines: lines and lines[-1] == text


def game_over(lines):
    return OVER in lines[-2:]


def closing_line_shown(lines):
    return lines[-2:] == [OVER, CLOSING_LINE]


def play(desktop):
    """Plays each number in turn until the game ends, and returns the screen
    with the closing line."""
    opening = [count(WRONG_GUESSES), PROMPT]
    desktop.wait_for_screen(f"first prompt as {COPY_FILE} has it", lambda lines: lines == opening)
    left = WRONG_GUESSES
    for guess in NUMBERS:
        desktop.type(str(guess))
        lines = desktop.wait_for_screen(f"answer to the guess {guess}",
                                        lambda lines: lines[-1:] == [QUESTION] or game_over(lines))
        if game_over(lines):
            break
        left -= 1
        desktop.type("yes")
        if not left:
            break
        desktop.wait_for_screen(f"prompt with {left} wrong guesses left", last_line_is(PROMPT))
    return desktop.wait_for_screen("closing line after the game", closing_line_shown)


def entry_name(entry):
    entry_file = configparser.ConfigParser(interpolation=None)
    entry_file.optionxform = str
    entry_file.read(entry, encoding="utf-8")
    return entry_file["Desktop Entry"]["Name"]


def run(options, programs):
    scratch = pathlib.Path(options.scratch).resolve()
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    if options.build_dir:
        prefix = scratch / ODD_PREFIX
        subprocess.run([options.cmake, "--install", options.build_dir, "--prefix", str(prefix)], check=True,
                       stdout=subprocess.DEVNULL)
        entry = prefix / "share" / "applications" / f"{options.entry_id}.desktop"
    else:
        entry = pathlib.Path(options.entry)
    if not entry.is_file():
        raise Failure(f"{entry} is not installed")
    validation = subprocess.run([programs["desktop-file-validate"], str(entry)], capture_output=True, text=True)
    if validation.returncode != 0 or validation.stdout or validation.stderr:
        raise Failure(f"desktop-file-validate finds fault with {entry}: {validation.stdout}{validation.stderr}")
    name = entry_name(entry)

    desktop = Desktop(scratch, programs)
    try:
        desktop.start_server()
        desktop.launch(entry)
        lines = play(desktop)
        if lines[:-1] not in [expected_dialogue(secret) for secret in NUMBERS]:
            raise Failure(f"the window does not show a whole game as {COPY_FILE} has it:\n" + "\n".join(lines))
        if desktop.window_name() != name:
            raise Failure(f"the window is titled {desktop.window_name()!r}, not {name!r} as the entry's name")
        time.sleep(LINGER_SECONDS)
        if not desktop.window_exists():
            raise Failure(f"the window closed within {LINGER_SECONDS} s of the end of the game")
        if options.screenshot:
            desktop.screenshot(options.screenshot)
        if desktop.screen() != lines:
            raise Failure("the window's text changed after the end of the game")
        desktop.type("")
        wait_for("close of the window after Enter", lambda: not desktop.window_exists())
    finally:
        desktop.stop()
    print("\n".join(lines))
    print(f"played in the window {name!r} of {entry}, which closed on Enter")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--entry", help="an installed desktop entry")
    source.add_argument("--build-dir", help="a build to install and start the entry of")
    parser.add_argument("--entry-id", help="the entry's id, with --build-dir")
    parser.add_argument("--cmake", default="cmake", help="the cmake that installs the build")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--screenshot")
    options = parser.parse_args()
    if options.build_dir and not options.entry_id:
        parser.error("--build-dir needs --entry-id")

    programs = {name: shutil.which(name) for name in PROGRAMS}
    missing = [f"{name} ({PROGRAMS[name]})" for name, found in programs.items() if not found]
    if missing:
        print(f"skipped: the machine lacks {', '.join(missing)}", file=sys.stderr)
        return SKIPPED_STATUS
    try:
        run(options, programs)
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
