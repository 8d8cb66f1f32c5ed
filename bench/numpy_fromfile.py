#!/usr/bin/env python3
"""The yardstick of the reload benchmark: numpy.fromfile of a file's bytes,
once in this fresh process and then again several times, as a user reopening
files would. Prints one line of key=value pairs for bench_datafile_reload.

usage: numpy_fromfile.py FILE REPETITIONS
"""
import resource
import statistics
import sys
import time

import numpy


def load(path):
    start = time.perf_counter()
    data = numpy.fromfile(path, dtype=numpy.uint8)
    data[::4096].sum()  # every page of it is really there
    return time.perf_counter() - start, data


def main():
    path = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    first, data = load(path)
    del data
    later = []
    faults_before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    for _ in range(repetitions - 1):
        seconds, data = load(path)
        del data
        later.append(seconds)
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults_before
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss  # KiB
    print("first_ms=%.3f median_later_ms=%.3f faults_per_load=%d peak_mb=%.1f"
          % (first * 1e3, statistics.median(later) * 1e3,
             faults // max(1, repetitions - 1), peak / 1024.0))


if __name__ == "__main__":
    main()
