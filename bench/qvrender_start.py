#!/usr/bin/env python3
"""A tool's start as whole processes: qvrender of the sweep sample to a PNG
against the floor, a process on the same toolkit libraries that only fills an
800 x 600 image and saves it (image_floor). Both run offscreen, one pair at a
time with the order alternated from pair to pair, each from a fresh process;
the script prints the median wall time and peak memory (the child's maximum
resident set) of each side with their range, and the ratios of the medians
against the targets: time at most 1.2 times the floor's, peak memory at most
1.5 times.

With --phases N it then runs qvrender N more times with QV_PHASE_TIMES set
and prints the median time of each phase with its range: the process's
start up to main (loading the libraries, static initialisation), the
toolkit's start, the load, the plot, the font database and the first font,
the paint, the PNG encoding and the exit.

usage: qvrender_start.py QVRENDER IMAGE_FLOOR SAMPLE [--pairs N] [--cpus LIST]
                         [--phases N]
  --pairs N     pairs measured after one unmeasured pair (default 30)
  --cpus LIST   pin both sides to these CPUs, e.g. 2,3 (default: not pinned)
  --phases N    runs of qvrender timed phase by phase (default 0: none)
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

TIME_TARGET = 1.2
MEMORY_TARGET = 1.5


def run(command, environment, cpus):
    """Wall seconds and peak resident kilobytes of one process of `command`."""
    def pin():
        if cpus:
            os.sched_setaffinity(0, cpus)

    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL,
                                   stderr=errors, preexec_fn=pin)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        # Reaped here, so that the child's own resource use is read.
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            errors.seek(0)
            sys.exit("%s failed (%d): %s" % (command[0], process.returncode,
                                             errors.read().decode(errors="replace")))
    return seconds, usage.ru_maxrss


def phases(command, environment, cpus):
    """The milliseconds of each phase of one run of qvrender, in order."""
    def pin():
        if cpus:
            os.sched_setaffinity(0, cpus)

    environment = dict(environment, QV_PHASE_TIMES="1")
    # qvrender reads the same monotonic clock for its marks.
    start = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
    process = subprocess.run(command, env=environment, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, preexec_fn=pin, check=True)
    end = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
    result = []
    last = start
    for line in process.stderr.decode(errors="replace").splitlines():
        words = line.split()
        if len(words) == 3 and words[0] == "phase":
            mark = float(words[2])
            result.append((words[1], mark - last))
            last = mark
    result.append(("exit", end - last))
    return result


def describe(values, scale, unit):
    return "%.1f %s (%.1f to %.1f)" % (statistics.median(values) * scale, unit,
                                       min(values) * scale, max(values) * scale)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qvrender")
    parser.add_argument("floor")
    parser.add_argument("sample")
    parser.add_argument("--pairs", type=int, default=30)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--phases", type=int, default=0)
    # Arguments meant for the benchmark programs beside it are left alone.
    arguments, _ = parser.parse_known_args()
    cpus = {int(c) for c in arguments.cpus.split(",") if c}

    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory(prefix="qvbench_start_") as folder:
        environment["XDG_CONFIG_HOME"] = folder
        environment["XDG_RUNTIME_DIR"] = folder
        tool = [arguments.qvrender, arguments.sample, os.path.join(folder, "tool.png")]
        floor = [arguments.floor, os.path.join(folder, "floor.png")]
        sides = {"qvrender": [], "floor": []}
        # The first pair brings the programs and libraries into the page
        # cache; it is not counted.
        for pair in range(arguments.pairs + 1):
            order = [("qvrender", tool), ("floor", floor)]
            if pair % 2:
                order.reverse()
            for name, command in order:
                result = run(command, environment, cpus)
                if pair > 0:
                    sides[name].append(result)

    load = open("/proc/loadavg").read().split()[:3]
    print("load average: %s" % " ".join(load))
    print("%d pairs, alternated%s" % (arguments.pairs,
                                      ", pinned to CPUs %s" % arguments.cpus if cpus else ""))
    for name, results in sides.items():
        seconds = [s for s, _ in results]
        memory = [k for _, k in results]
        print("%-9s time %s, peak memory %s" % (name, describe(seconds, 1000, "ms"),
                                                describe(memory, 1 / 1024, "MB")))
    tool_time = statistics.median(s for s, _ in sides["qvrender"])
    floor_time = statistics.median(s for s, _ in sides["floor"])
    tool_memory = statistics.median(k for _, k in sides["qvrender"])
    floor_memory = statistics.median(k for _, k in sides["floor"])
    pair_ratios = [t[0] / f[0] for t, f in zip(sides["qvrender"], sides["floor"])]
    time_ratio = tool_time / floor_time
    memory_ratio = tool_memory / floor_memory
    print("qvrender / floor time: %.3fx (pairs %.2f to %.2f), target <= %.1fx: %s" %
          (time_ratio, min(pair_ratios), max(pair_ratios), TIME_TARGET,
           "met" if time_ratio <= TIME_TARGET else "NOT MET"))
    print("qvrender / floor peak memory: %.3fx, target <= %.1fx: %s" %
          (memory_ratio, MEMORY_TARGET, "met" if memory_ratio <= MEMORY_TARGET else "NOT MET"))
    if arguments.phases > 0:
        with tempfile.TemporaryDirectory(prefix="qvbench_phases_") as folder:
            environment["XDG_CONFIG_HOME"] = folder
            environment["XDG_RUNTIME_DIR"] = folder
            tool = [arguments.qvrender, arguments.sample, os.path.join(folder, "tool.png")]
            runs = [phases(tool, environment, cpus) for _ in range(arguments.phases)]
        print("qvrender phases, %d runs:" % arguments.phases)
        for index, (name, _) in enumerate(runs[0]):
            values = [run[index][1] for run in runs]
            print("  %-8s %s" % (name, describe(values, 1, "ms")))
        totals = [sum(ms for _, ms in run) for run in runs]
        print("  %-8s %s" % ("whole", describe(totals, 1, "ms")))


if __name__ == "__main__":
    main()
