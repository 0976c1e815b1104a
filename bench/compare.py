#!/usr/bin/env python3
"""Compares whole runs of the built game with /bin/true and the C baseline.

Start-up: instructions of a short scripted game, counted by `perf stat` where
the machine has a hardware counter and by callgrind (user space only)
elsewhere, and peak resident memory. The sandbox's price: the game against
the same game built without it, in start-up instructions and in the time of
whole short games. Scripted input: the time of two million out-of-range
guesses piped in, and the game's peak memory from a thousand to ten million
tokens. Prints medians and ratios; asserts nothing.
"""

import argparse
import os
import re
import statistics
import subprocess
import tempfile
import time

# Ends on a win or after three wrong guesses, whatever the secret.
SHORT_GAME = b"0 yes 1 yes 2 yes 3\n"
OUT_OF_RANGE = b"5\n"


def perf_works():
    try:
        result = subprocess.run(
            ["perf", "stat", "-x,", "-e", "instructions", "true"], capture_output=True, text=True, timeout=30
        )
    except (OSError, subprocess.TimeoutExpired):
        return False
    return result.returncode == 0 and re.search(r"^\d+,", result.stderr, re.M) is not None


def instructions(command, stdin_path, use_perf):
    with open(stdin_path, "rb") as stdin:
        if use_perf:
            result = subprocess.run(
                ["perf", "stat", "-x,", "-e", "instructions", "--", *command],
                stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True,
            )
            return int(re.search(r"^(\d+),", result.stderr, re.M).group(1))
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


def report(label, ratio, limit=None):
    if limit is None:
        print(f"  {label:<44} {ratio:6.3f}")
        return
    verdict = "met" if ratio <= limit else "MISSED"
    print(f"  {label:<44} {ratio:6.3f}  (target <= {limit}: {verdict})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--peak-memory", required=True, help="the peak_memory launcher")
    parser.add_argument("--batch-runner", required=True, help="the batch_runner launcher")
    parser.add_argument("--unconfined", help="the game built without the sandbox")
    parser.add_argument("--quick", action="store_true", help="one brief pass, to check that it all runs")
    args = parser.parse_args()

    repeats = 1 if args.quick else 5
    # The kernel's share of a start-up varies by a third from run to run.
    startup_repeats = 1 if args.quick else 31
    memory_repeats = 3 if args.quick else 21
    sandbox_batches = 1 if args.quick else 100
    scripted_tokens = 20_000 if args.quick else 2_000_000
    flat_range = (1_000, 100_000 if args.quick else 10_000_000)
    use_perf = perf_works()

    programs = {"game": [args.game], "baseline": [args.baseline], "true": ["/bin/true"]}
    with tempfile.TemporaryDirectory() as directory:
        short = write_script(directory, "short", SHORT_GAME, 1)

        counter = "perf stat -e instructions" if use_perf else "callgrind, user space only"
        print(f"Start-up: a short scripted game ({counter}; peak memory by a static launcher)")
        # The unconfined build is counted in the same interleaved runs, for the sandbox's price below.
        counted = {**programs, "unconfined": [args.unconfined]} if args.unconfined else programs
        counts = medians(lambda c: instructions(c, short, use_perf), counted, startup_repeats)
        memory = medians(lambda c: peak_memory_kib(args.peak_memory, c, short), programs, memory_repeats)
        for name in programs:
            print(f"  {name:<10} {counts[name]:>12,} instructions  {memory[name]:>8,.0f} KiB peak")
        report("instructions, game / true", counts["game"] / counts["true"], 1.1)
        report("instructions, game / baseline", counts["game"] / counts["baseline"], 0.95)
        report("peak memory, game / baseline", memory["game"] / memory["baseline"], 1.0)

        if args.unconfined:
            print("The sandbox's price: the game against the same game built without it")
            builds = {"game": programs["game"], "unconfined": [args.unconfined]}
            games = 20
            times = medians(lambda c: batch_seconds(args.batch_runner, c, short, games), builds, sandbox_batches)
            for name, label in (("game", "confined"), ("unconfined", "unconfined")):
                print(
                    f"  {label:<10} {counts[name]:>12,} instructions  "
                    f"{times[name] / games * 1e6:8.1f} us a whole game"
                )
            report("start-up instructions, on / off", counts["game"] / counts["unconfined"])
            report(f"whole-game time, on / off ({games} a batch)", times["game"] / times["unconfined"], 1.08)

        print(f"Scripted input: {scripted_tokens:,} out-of-range guesses, output to /dev/null")
        scripted = write_script(directory, "scripted", OUT_OF_RANGE, scripted_tokens)
        runs = {"game": programs["game"], "baseline": programs["baseline"]}
        times = medians(lambda c: seconds(c, scripted), runs, repeats)
        for name in runs:
            print(f"  {name:<10} {times[name]:8.3f} s")
        report("time, game / baseline", times["game"] / times["baseline"], 0.25)

        low, high = flat_range
        peaks = {}
        for count in flat_range:
            path = write_script(directory, f"tokens-{count}", OUT_OF_RANGE, count)
            peaks[count] = statistics.median(
                peak_memory_kib(args.peak_memory, programs["game"], path) for _ in range(memory_repeats)
            )
            os.remove(path)
            print(f"  game, {count:>10,} tokens {peaks[count]:8,.0f} KiB peak")
        report(f"peak memory, {high:,} / {low:,} tokens", peaks[high] / peaks[low], 1.1)


if __name__ == "__main__":
    main()
