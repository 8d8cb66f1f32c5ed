#!/usr/bin/env python3
"""The yardsticks of the grid's CSV load: Python's csv module reading a file
of reals into rows of floats, and pandas.read_csv of the same file.

The process stays up for the whole benchmark and loads the file when asked,
so that bench_zurorova_files can take its loads in turns with the grid's: a
machine whose speed drifts then slows both alike. Each line read from stdin
names one load, "csv" or "pandas"; the answer is one line on stdout, the
load's milliseconds, or -1 when pandas is missing. The first line written,
before any request, is "ready".

With --once LOAD, the script instead times that one load in its fresh
process, after its imports, prints its milliseconds (or -1 when pandas is
missing) and ends: the first load of a process, as a user meets it.

usage: csv_peers.py FILE
       csv_peers.py --once LOAD FILE
"""
import csv
import sys
import time


def with_csv(path):
    with open(path, newline="") as f:
        return len([[float(x) for x in row] for row in csv.reader(f)])


def with_pandas(path):
    return len(pandas.read_csv(path, header=None))


try:
    import pandas
except ImportError:
    pandas = None


def timed(load, path):
    start = time.perf_counter()
    load(path)
    return (time.perf_counter() - start) * 1e3


def main():
    loads = {"csv": with_csv, "pandas": with_pandas if pandas is not None else None}
    if len(sys.argv) == 4 and sys.argv[1] == "--once":
        load = loads.get(sys.argv[2], None)
        print("-1" if load is None else "%.3f" % timed(load, sys.argv[3]), flush=True)
        return
    path = sys.argv[1]
    print("ready", flush=True)
    for request in sys.stdin:
        load = loads.get(request.strip(), None)
        if load is None:
            print("-1", flush=True)
            continue
        print("%.3f" % timed(load, path), flush=True)


if __name__ == "__main__":
    main()
