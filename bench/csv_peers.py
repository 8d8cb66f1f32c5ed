#!/usr/bin/env python3
"""The yardsticks of the grid's CSV load: Python's csv module reading a file
of reals into rows of floats, and pandas.read_csv of the same file, each the
median of several rounds in this one process. Prints one line of key=value
pairs for bench_zurorova_files; pandas_ms is -1 when pandas is missing.

usage: csv_peers.py FILE ROUNDS
"""
import csv
import statistics
import sys
import time


def with_csv(path):
    start = time.perf_counter()
    with open(path, newline="") as f:
        rows = [[float(x) for x in row] for row in csv.reader(f)]
    seconds = time.perf_counter() - start
    return seconds, len(rows)


def with_pandas(path):
    import pandas
    start = time.perf_counter()
    frame = pandas.read_csv(path, header=None)
    seconds = time.perf_counter() - start
    return seconds, len(frame)


def median_ms(load, path, rounds):
    times = []
    for _ in range(rounds):
        seconds, _rows = load(path)
        times.append(seconds)
    return statistics.median(times) * 1e3


def main():
    path = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    csv_ms = median_ms(with_csv, path, rounds)
    try:
        pandas_ms = median_ms(with_pandas, path, rounds)
    except ImportError:
        pandas_ms = -1.0
    print("csv_ms=%.3f pandas_ms=%.3f" % (csv_ms, pandas_ms))


if __name__ == "__main__":
    main()
