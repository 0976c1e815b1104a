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
thousand to ten million tokens. Prints medians, ratios and each ratio's
target; asserts nothing.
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


def report(label, ratio, limit=None):
    if limit is None:
        print(f"  {label:<52} {ratio:6.3f}")
        return
    verdict = "met" if ratio <= limit else "MISSED"
    print(f"  {label:<52} {ratio:6.3f}  (target <= {limit}: {verdict})")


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
    args = parser.parse_args()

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
        # Without a hardware counter, the targets set for perf's count are
        # held to callgrind's.
        whole = "perf" if use_perf else "callgrind"
        if not use_perf:
            print("  (no hardware counter: perf's targets are held to callgrind's counts)")
        for counter, name, peer, limit in (
            (whole, "static", "baseline", 0.80),
            (whole, "static", "true", 0.90),
            ("callgrind", "static", "baseline", 0.50),
            (whole, "static unconfined", "floor", 1.10),
            (whole, "dynamic", "baseline", 1.08),
            ("callgrind", "dynamic", "baseline", 0.95),
            (whole, "static", "static unconfined", None),
            (whole, "dynamic", "dynamic unconfined", None),
        ):
            if name in games and peer in programs:
                report(f"{counter}, {name} / {peer}", counts[counter][name] / counts[counter][peer], limit)
        for name, limit in (("static", 0.45), ("dynamic", 0.85)):
            if name in games:
                report(f"peak memory, {name} / baseline", memory[name] / memory["baseline"], limit)

        print(f"Whole short games, fork to exit, {batch_size} a batch")
        batched = {name: programs[name] for name in (*games, "baseline")}
        times = medians(lambda c: batch_seconds(args.batch_runner, c, short, batch_size), batched, repeats)
        for name in batched:
            print(f"  {name:<20} {times[name] / batch_size * 1e6:8.1f} us a game")
        for name, limit in (("static", 0.92), ("dynamic", 1.08)):
            if name in games:
                report(f"time, {name} / baseline", times[name] / times["baseline"], limit)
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
            report(f"time, {name} / baseline", times[name] / times["baseline"], 0.10)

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
            report(f"peak memory, {name}, {high:,} / {low:,} tokens", peaks[high] / peaks[low], 1.1)
            report(f"peak memory, {name}, {high:,} / {full:,} tokens", peaks[high] / peaks[full], 1.1)


if __name__ == "__main__":
    main()
