#!/usr/bin/env python3
"""Benchmarks the store's lookups and writes next to grep and wc.

Builds the release preset, generates stores of 4 (the demonstration's file),
100, 10^3 ... 2x10^6 entries, and measures, in one run:
  - LeggiString on the first, middle and last entry, next to the old
    line-by-line scan, `grep -F -x -m1 -A1` for the same name and `wc -l`;
  - instructions per lookup on the small stores (callgrind: repeatable);
  - peak resident memory of a process that does one lookup;
  - write throughput and system calls per written entry (strace).
Prints a table and writes lookup.csv, writes.csv and lookup.png to
build-release/bench-results/. Installs gnuplot and strace when missing.

Usage: bench/run.py [--quick]   (--quick: stores up to 10^4 entries)
"""
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-release")
BENCH = os.path.join(BUILD, "bench", "store_bench")
STORES = os.path.join(BUILD, "bench-stores")
RESULTS = os.path.join(BUILD, "bench-results")
DEMO = b"anno\n2009\nmese\n1\npi_greco\n3.140000\nnominativo\nbrondilo morvek\n"
C_LOCALE = dict(os.environ, LC_ALL="C")


def run(*args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def ensure_tools():
    missing = [pkg for tool, pkg in (("gnuplot", "gnuplot-nox"), ("strace", "strace"),
                                     ("valgrind", "valgrind")) if shutil.which(tool) is None]
    if missing:
        run("apt-get", "update")
        run("apt-get", "install", "-y", "--no-install-recommends", *missing,
            env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def build():
    run("cmake", "--preset", "release", cwd=ROOT, stdout=subprocess.DEVNULL)
    run("cmake", "--build", "--preset", "release", "--target", "store_bench", "-j", cwd=ROOT,
        stdout=subprocess.DEVNULL)


def make_stores(sizes):
    """Returns [(entries, path, [(position, name)])]."""
    os.makedirs(STORES, exist_ok=True)
    stores = []
    demo = os.path.join(STORES, "demo.txt")
    with open(demo, "wb") as f:
        f.write(DEMO)
    stores.append((4, demo, [("first", "anno"), ("middle", "mese"), ("last", "nominativo")]))
    for n in sizes:
        path = os.path.join(STORES, "store-%d.txt" % n)
        run(BENCH, "genera", path, str(n))
        stores.append((n, path, [("first", "chiave_0"), ("middle", "chiave_%d" % (n // 2)),
                                 ("last", "chiave_%d" % (n - 1))]))
    return stores


def time_command(args, min_runs=5, min_seconds=0.3):
    """Median wall time of a command in ms."""
    times = []
    start = time.perf_counter()
    while len(times) < min_runs or time.perf_counter() - start < min_seconds:
        t = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, env=C_LOCALE, check=False)
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)


def google_benchmark(stores):
    pairs = ["%s:%s" % (path, name) for _, path, names in stores for _, name in names]
    out = os.path.join(RESULTS, "google-benchmark.json")
    run(BENCH, "--benchmark_min_time=0.1", "--benchmark_repetitions=5",
        "--benchmark_report_aggregates_only=true", "--benchmark_out=" + out,
        "--benchmark_out_format=json", *pairs, stdout=subprocess.DEVNULL)
    with open(out) as f:
        data = json.load(f)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b
    return medians


def peak_memory_kib(path, name):
    """Peak resident KiB of a process after one lookup, and what the lookup added."""
    before, after = map(int, run(BENCH, "memoria", path, name, capture_output=True, text=True).stdout.split())
    return after, after - before


def instructions(path, name, count, method):
    out = os.path.join(RESULTS, "callgrind.out")
    err = run("valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, BENCH, "conta", path, name,
              str(count), method, capture_output=True, text=True).stderr
    os.remove(out)
    return int(re.search(r"Collected : (\d+)", err).group(1))


def instructions_per_lookup(path, name, method):
    return (instructions(path, name, 2000, method) - instructions(path, name, 0, method)) / 2000


def syscalls_per_entry():
    path = os.path.join(RESULTS, "writes.txt")
    counts = {}
    for n in (0, 1000):
        summary = os.path.join(RESULTS, "strace.txt")
        run("strace", "-f", "-c", "-o", summary, BENCH, "scrivi", path, str(n))
        with open(summary) as f:
            total = [line for line in f if line.rstrip().endswith("total")][0]
        counts[n] = int(total.split()[3])  # % time, seconds, usecs/call, calls
    os.remove(path)
    return (counts[1000] - counts[0]) / 1000


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            cpu = re.search(r"model name\s*:\s*(.*)", f.read()).group(1)
    except (OSError, AttributeError):
        pass
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return "%s, %d cores, %s %s, %s" % (cpu, os.cpu_count(), platform.system(), platform.release(), compiler)


def plot(csv_path, png_path):
    script = f"""
set terminal png size 900,600
set output '{png_path}'
set datafile separator ','
set logscale xy
set key top left
set grid
set title 'Lookup of the last entry'
set xlabel 'entries in the store'
set ylabel 'ms'
plot '< grep ",last," {csv_path}' using 1:4 with linespoints title 'LeggiString', \\
     '' using 1:5 with linespoints title 'line-by-line scan', \\
     '' using 1:6 with linespoints title 'grep -F -x -m1 -A1', \\
     '' using 1:7 with linespoints title 'wc -l'
"""
    run("gnuplot", input=script, text=True)


def main():
    quick = "--quick" in sys.argv[1:]
    sizes = [100, 1000, 10000] if quick else [100, 1000, 10000, 100000, 1000000, 2000000]
    ensure_tools()
    build()
    os.makedirs(RESULTS, exist_ok=True)
    stores = make_stores(sizes)
    medians = google_benchmark(stores)

    rows = []
    for n, path, names in stores:
        wc = time_command(["wc", "-l", path])
        memory, growth = peak_memory_kib(path, names[-1][1])
        for position, name in names:
            key = "%s:%s" % (path, name)
            store = medians["lookup:" + key]["real_time"] / 1000
            lines = medians["linescan:" + key]["real_time"] / 1000
            grep = time_command(["grep", "-F", "-x", "-m1", "-A1", name, path])
            rows.append((n, os.path.getsize(path), position, store, lines, grep, wc, store / grep, memory,
                         growth))

    lookup_csv = os.path.join(RESULTS, "lookup.csv")
    with open(lookup_csv, "w") as f:
        f.write("entries,bytes,position,store_ms,line_scan_ms,grep_ms,wc_ms,store_over_grep,peak_rss_kib,"
                "lookup_rss_kib\n")
        for r in rows:
            f.write("%d,%d,%s,%.4f,%.4f,%.4f,%.4f,%.4f,%d,%d\n" % r)

    small = []
    for n, path, names in stores[:2]:
        name = names[-1][1]
        small.append((n, instructions_per_lookup(path, name, "blocchi"),
                      instructions_per_lookup(path, name, "righe")))
    writes_per_second = medians["write"]["items_per_second"]
    calls = syscalls_per_entry()
    with open(os.path.join(RESULTS, "writes.csv"), "w") as f:
        f.write("entries_per_second,syscalls_per_entry\n%.0f,%.2f\n" % (writes_per_second, calls))
    plot(lookup_csv, os.path.join(RESULTS, "lookup.png"))

    print("Machine: " + machine())
    print()
    print("| entries | MB | entry | LeggiString ms | line scan ms | grep ms | wc -l ms | store/grep "
          "| peak RSS KiB | added by the lookup |")
    print("|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|")
    for n, size, position, store, lines, grep, wc, ratio, memory, growth in rows:
        print("| %d | %.3f | %s | %.4f | %.4f | %.2f | %.2f | %.3f | %d | %d |"
              % (n, size / 1e6, position, store, lines, grep, wc, ratio, memory, growth))
    print()
    print("| entries | instructions per lookup of the last entry: LeggiString | line scan |")
    print("|---:|---:|---:|")
    for n, blocks, lines in small:
        print("| %d | %.0f | %.0f |" % (n, blocks, lines))
    print()
    print("Writes: %.0f entries/s, %.2f system calls per entry" % (writes_per_second, calls))
    print("Results in " + RESULTS)


if __name__ == "__main__":
    main()
