#!/usr/bin/env python3
"""Compares whole runs of the built game with /bin/true, the C baseline and
the floor of any start-up.

The game is measured as it is linked statically (where the toolchain can)
and dynamically, as Debian ships it, each also built without the sandbox.
Start-up: instructions of a short scripted game, counted in one interleaved
run by callgrind (user space only) and, where the machine has a hardware
counter, by `perf stat` (user and kernel); peak resident memory; and the time
of whole short games, fork to exit, 20 a batch. Scripted input: the time of
two million out-of-range guesses piped in, and the game's peak memory from a
thousand to ten million tokens. Prints medians and ratios.

With --check, it measures only what is steady enough to hold to a limit in
one run: the start-up instructions that callgrind counts, against the C
baseline's, and fails if a game exceeds its limit. It also fails if the
baseline's dialogue is not the game's, since the comparison holds only
while both play the same game.
"""

import argparse
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

# The scripts, from the tests' copy of the dialogue: a game of every number
# in turn, and a number the game ignores.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
from dialogue_copy import EVERY_GUESS, IGNORED

SHORT_GAME = EVERY_GUESS.encode()
OUT_OF_RANGE = IGNORED.encode()


PERF_EVENTS = "instructions:u,instructions:k"


def perf_works():
    try:
        result = subprocess.run(
            ["perf", "stat", "-x,", "-e", PERF_EVENTS, "true"], capture_output=True, text=True, timeout=30
        )
    except (OSError, subprocess.TimeoutExpired):
        return False
    return result.returncode == 0 and len(re.findall(r"^\d+,", result.stderr, re.M)) == 2


def perf_instructions(command, stdin_path):
    """User and kernel instructions of one run."""
    with open(stdin_path, "rb") as stdin:
        result = subprocess.run(
            ["perf", "stat", "-x,", "-e", PERF_EVENTS, "--", *command],
            stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True,
        )
    return sum(int(count) for count in re.findall(r"^(\d+),", result.stderr, re.M))


def callgrind_instructions(command, stdin_path):
    """User-space instructions of one run."""
    with open(stdin_path, "rb") as stdin:
        result = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command],
            stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True,
        )
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def peak_memory_kib(launcher, command, stdin_path):
    with open(stdin_path, "rb") as stdin:
        result = subprocess.run(
            [launcher, *command], stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            check=True,
        )
    return int(result.stderr.split()[-1])


def seconds(command, stdin_path):
    with open(stdin_path, "rb") as stdin:
        start = time.perf_counter()
        subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start


def batch_seconds(runner, command, stdin_path, games):
    """Seconds that `games` whole runs of the command take one after another."""
    result = subprocess.run(
        [runner, str(games), stdin_path, *command], stdout=subprocess.PIPE, text=True, check=True
    )
    return float(result.stdout)


def medians(measure, commands, repeats):
    """Median of each command's measure, with the commands interleaved so that
    a change in the machine's load falls on all of them alike."""
    samples = {name: [] for name in commands}
    for _ in range(repeats):
        for name, command in commands.items():
            samples[name].append(measure(command))
    return {name: statistics.median(values) for name, values in samples.items()}


def write_script(directory, name, token, count):
    path = os.path.join(directory, name)
    with open(path, "wb") as script:
        script.write(token * count)
    return path


def report(label, ratio):
    print(f"  {label:<52} {ratio:6.3f}")


# The most start-up instructions, under callgrind, that each linking of the
# game may take against the C baseline: a game that carried the C++ runtime
# again would go far past the dynamic one.
STARTUP_LIMITS = {"static": 0.55, "dynamic": 1.05}


def dialogue(command, stdin_path):
    with open(stdin_path, "rb") as stdin:
        return subprocess.run(command, stdin=stdin, capture_output=True, check=True).stdout


def same_second_dialogues(first, second, stdin_path):
    """What two programs write for one script when both are started in the
    same second, and so draw the same secret."""
    while True:
        started = int(time.time())
        shown = dialogue(first, stdin_path), dialogue(second, stdin_path)
        if int(time.time()) == started:
            return shown


def check(games, baseline, directory):
    """Holds the games' start-up to STARTUP_LIMITS; returns the problems found."""
    short = write_script(directory, "short", SHORT_GAME, 1)
    problems = []
    baseline_count = callgrind_instructions(baseline, short)
    for name, command in games.items():
        game_dialogue, baseline_dialogue = same_second_dialogues(command, baseline, short)
        if game_dialogue != baseline_dialogue:
            problems.append(
                f"the baseline, built from the tests' copy of the dialogue, writes {baseline_dialogue!r} "
                f"where the {name} game writes {game_dialogue!r}"
            )
        ratio = callgrind_instructions(command, short) / baseline_count
        limit = STARTUP_LIMITS[name]
        print(f"start-up instructions (callgrind), {name} game / baseline: {ratio:.3f} (limit {limit})")
        if ratio > limit:
            problems.append(f"the {name} game's start-up takes {ratio:.3f} times the baseline's instructions")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--static", help="the game, linked statically")
    parser.add_argument("--static-unconfined", help="the same without the sandbox")
    parser.add_argument("--dynamic", required=True, help="the game, linked dynamically")
    parser.add_argument("--dynamic-unconfined", help="the same without the sandbox")
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--floor", required=True, help="the least a start-up costs")
    parser.add_argument("--peak-memory", required=True, help="the peak_memory launcher")
    parser.add_argument("--batch-runner", required=True, help="the batch_runner launcher")
    parser.add_argument("--quick", action="store_true", help="one brief pass, to check that it all runs")
    parser.add_argument("--check", action="store_true", help="hold the start-up instructions to their limits")
    args = parser.parse_args()

    if args.check:
        games = {name: [path] for name, path in (("static", args.static), ("dynamic", args.dynamic)) if path}
        with tempfile.TemporaryDirectory() as directory:
            problems = check(games, [args.baseline], directory)
        for problem in problems:
            print(f"FAIL: {problem}")
        return 1 if problems else 0

    repeats = 1 if args.quick else 5
    # The kernel's share of a start-up varies by a third from run to run.
    perf_repeats = 1 if args.quick else 31
    callgrind_repeats = 1 if args.quick else 3
    batch_size = 20
    scripted_tokens = 20_000 if args.quick else 2_000_000
    # The buffers' pages are touched only as far as input and output reach:
    # by 100,000 tokens both are full, and from there memory must not grow.
    flat_range = (1_000, 100_000, 200_000 if args.quick else 10_000_000)
    use_perf = perf_works()

    games = {
        name: [path]
        for name, path in (
            ("static", args.static),
            ("static unconfined", args.static_unconfined),
            ("dynamic", args.dynamic),
            ("dynamic unconfined", args.dynamic_unconfined),
        )
        if path
    }
    peers = {"baseline": [args.baseline], "true": ["/bin/true"], "floor": [args.floor]}
    programs = {**games, **peers}
    linked = [name for name in ("static", "dynamic") if name in games]
    with tempfile.TemporaryDirectory() as directory:
        short = write_script(directory, "short", SHORT_GAME, 1)

        print("Start-up: a short scripted game, every program in one interleaved run")
        counts = {"callgrind": medians(lambda c: callgrind_instructions(c, short), programs, callgrind_repeats)}
        if use_perf:
            counts["perf"] = medians(lambda c: perf_instructions(c, short), programs, perf_repeats)
        memory = medians(lambda c: peak_memory_kib(args.peak_memory, c, short), programs, repeats)
        for name in programs:
            perf = f"{counts['perf'][name]:>12,.0f} perf u+k" if use_perf else ""
            print(
                f"  {name:<20} {counts['callgrind'][name]:>12,.0f} callgrind  {perf}"
                f"  {memory[name]:>8,.0f} KiB peak"
            )
        for counter in counts:
            for name, peer in (
                ("static", "baseline"),
                ("static", "true"),
                ("static unconfined", "floor"),
                ("dynamic", "baseline"),
                ("static", "static unconfined"),
                ("dynamic", "dynamic unconfined"),
            ):
                if name in games and peer in programs:
                    report(f"{counter}, {name} / {peer}", counts[counter][name] / counts[counter][peer])
        for name in ("static", "dynamic"):
            if name in games:
                report(f"peak memory, {name} / baseline", memory[name] / memory["baseline"])

        print(f"Whole short games, fork to exit, {batch_size} a batch")
        batched = {name: programs[name] for name in (*games, "baseline")}
        times = medians(lambda c: batch_seconds(args.batch_runner, c, short, batch_size), batched, repeats)
        for name in batched:
            print(f"  {name:<20} {times[name] / batch_size * 1e6:8.1f} us a game")
        for name in ("static", "dynamic"):
            if name in games:
                report(f"time, {name} / baseline", times[name] / times["baseline"])
        for name in linked:
            if f"{name} unconfined" in games:
                report(f"time, {name} / {name} unconfined", times[name] / times[f"{name} unconfined"])

        print(f"Scripted input: {scripted_tokens:,} out-of-range guesses, output to /dev/null")
        scripted = write_script(directory, "scripted", OUT_OF_RANGE, scripted_tokens)
        runs = {name: programs[name] for name in (*linked, "baseline")}
        times = medians(lambda c: seconds(c, scripted), runs, repeats)
        for name in runs:
            print(f"  {name:<20} {times[name]:8.3f} s")
        for name in linked:
            report(f"time, {name} / baseline", times[name] / times["baseline"])

        low, full, high = flat_range
        for name in linked:
            peaks = {}
            for count in flat_range:
                path = write_script(directory, f"tokens-{count}", OUT_OF_RANGE, count)
                peaks[count] = statistics.median(
                    peak_memory_kib(args.peak_memory, programs[name], path) for _ in range(repeats)
                )
                os.remove(path)
                print(f"  {name}, {count:>10,} tokens {peaks[count]:8,.0f} KiB peak")
            report(f"peak memory, {name}, {high:,} / {low:,} tokens", peaks[high] / peaks[low])
            report(f"peak memory, {name}, {high:,} / {full:,} tokens", peaks[high] / peaks[full])


if __name__ == "__main__":
    sys.exit(main())
