#!/usr/bin/env python3
"""Benchmarks the store's lookups and writes next to grep, wc and read().

Builds the bench preset, generates stores of 4 (the demonstration's file),
100, 10^3 ... 2x10^6 entries, and measures, in one run, with a warm page
cache:
  - in the process: LeggiString on the first, middle and last entry, with
    the store compiled at -O3 (the release build) and at -O2, next to a
    line-by-line getline scan and a bare read() loop over the file;
  - the lookup of the last name of a 2x10^6-entry store over a bare read()
    loop of the same file, in paired rounds in one process, at -O3 and -O2,
    for two shapes of names: chiave_<i> with numbers, and names that share
    a prefix and a suffix (sensor_<i>_reading) with texts; with the places
    per MB that reach a full comparison, for the store's filter and for a
    fixed three-byte filter (the framed name's line ends and last
    character); and which loops of the scan's plain loop build (the one
    compilers without GCC's vector types get) GCC vectorises at -O2;
  - whole processes: a lookup program built on the store (store_lookup),
    next to `grep -F -x -m1 -A1` for the same name, `wc -l` and the read()
    loop as a program (read_loop);
  - instructions per lookup on the small stores, at -O3 and -O2
    (callgrind: repeatable);
  - peak resident memory of a process that does one lookup;
  - appends per second, on an empty file and on the largest store, next to
    a two-line append (name, then value, no lock), and system calls per
    entry (strace);
  - lookups while 3 writers append and 10 readers look up the entries being
    written, on disk and on tmpfs: how many looked a second time, under the
    writers' lock; and what a second look costs, as one lookup on a
    1,000-entry store whose last value the end of the file closes, next to
    the same lookup with a final line end.
Ratios compare like with like: an in-process lookup with the in-process
read() loop, a whole process with the read_loop process.
Prints the tables and writes to build-bench/bench-results/:
  lookup.csv            one row per store and entry: the columns printed;
  writes.csv            appends per second and system calls per entry;
  concurrent.csv        lookups during appends, and how many looked twice;
  shapes.csv            lookup over read() loop for both shapes, and
                        candidates per MB;
  google-benchmark*.json  Google Benchmark's own output, -O3 and -O2;
  strace.txt            strace's summary of the last counting run;
  lookup.png            the plot: in-process lookups, and whole processes.
Needs gnuplot, strace, valgrind, mingw-w64 and Wine: installs those that
are missing with apt-get, which needs root, and says so before it starts. Prints what it is
doing as it goes, on standard error.

  - in each build a user may make (GCC and Clang at -O2, -O3 and -Os,
    Clang with libc++ at -O3 and -Os), the last name over the bare read()
    loop on stores of 2x10^6 and 10^5 entries of both shapes, with each
    way's kernel alone in the core's cycles per byte beside the read
    loop's (store_scan nucleo); and the
    instructions of a process's first lookup and of a later one on the
    demonstration's file (callgrind, LD_BIND_NOW=1).

Usage: [CXX_GCC=g++] [CXX_CLANG=clang++] bench/run.py [--quick] [--builds | --only=BUILD...]
  --quick: stores up to 10^4 entries; --builds: only the table of builds;
  --only=BUILD: only those builds' rows of it, by name (as in
  build_matrix.py: --only="GCC -O2, plain loop").
The modules beside it: running.py (running and timing programs, the tools,
the bench preset), stores.py (the stores), build_matrix.py (the builds),
report.py (the tables' columns and the plots).
"""
import json
import os
import re
import subprocess
import sys
import tempfile

from build_matrix import builds, print_builds
from report import LOOKUP_COLUMNS, plot, print_markdown, write_csv
from running import (BENCH, BENCH_O2, LOOKUP, READ_LOOP, READ_LOOP_CXX, RESULTS, ROOT, STORES, UNITS, build,
                     ensure_tools, machine, run, say, strace_counts, time_command)
from stores import make_stores

# Debian's libbenchmark was itself compiled without NDEBUG, and says so on
# every run. It is about that library, not about this build (Release, -O3 or
# -O2), and only the library's own bookkeeping is slower for it.
DEBUG_WARNING = "***WARNING*** Library was built as DEBUG. Timings may be affected."



def google_benchmark(binary, stores, name):
    pairs = ["%s:%s" % (path, name) for _, path, names in stores for _, name in names]
    out = os.path.join(RESULTS, name)
    # Repetitions in random order, so that a machine whose speed drifts
    # during the run does not favour whatever runs first.
    result = subprocess.run([binary, "--benchmark_min_time=0.1", "--benchmark_repetitions=5",
                             "--benchmark_enable_random_interleaving=true",
                             "--benchmark_report_aggregates_only=true", "--benchmark_out=" + out,
                             "--benchmark_out_format=json", *pairs],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    sys.stderr.write("".join(line + "\n" for line in result.stderr.splitlines() if line.strip() != DEBUG_WARNING))
    with open(out) as f:
        data = json.load(f)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b
    return medians


def shapes(quick):
    """Lookup over read() loop, paired rounds, for both shapes at -O3 and -O2.

    Beside them, at -O3, a name of the same length that no line holds and
    whose bytes the file never has: it lets no candidate through, so its
    ratio is what the summaries alone cost. The summaries cost a fixed time
    per byte, so every ratio rises as the machine's copies get faster: the
    read() loop's speed is reported with them."""
    n = 10000 if quick else 2000000
    rounds = "21" if quick else "101"
    rows = []
    for shape, make, name in (("chiave_<i>, numbers", "genera", "chiave_%d" % (n - 1)),
                              ("sensor_<i>_reading, texts", "genera_sensori", "sensor_%d_reading" % (n - 1))):
        path = os.path.join(STORES, "%s-%d.txt" % (make, n))
        run(BENCH, make, path, str(n))
        ratios = {}
        for level, binary, looked_up in (("-O3", BENCH, name), ("-O2", BENCH_O2, name),
                                         ("none", BENCH, "Q" * len(name))):
            out = run(binary, "rapporto", path, looked_up, rounds, capture_output=True, text=True).stdout
            ratios[level] = [float(x) for x in out.split()]
        store, fixed = map(float, run(BENCH, "candidati", path, name, capture_output=True,
                                      text=True).stdout.split())
        rows.append((shape, n, os.path.getsize(path), ratios, store, fixed))
        os.remove(path)
    return rows


def read_speed(size, ratios):
    """GB/s of the read() loop in the -O3 rounds (rapporto's last figure is its median, ms)."""
    return size / ratios["-O3"][4] / 1e6


def vectorised_at_o2():
    """The places (unit:line) of the store's units, in the plain loop build,
    that GCC reports as vectorised at -O2: the other builds compute the rows
    with vector types and leave the vectoriser nothing that matters."""
    with open(UNITS) as f:
        units = [line.strip() for line in f if line.strip()]
    found = set()
    for unit in units:
        result = subprocess.run(["g++", "-std=c++17", "-O2", "-DFILESTESTO_CICLO_SEMPLICE",
                                 "-fopt-info-vec-optimized", "-I", os.path.join(ROOT, "src"), "-c",
                                 os.path.join(ROOT, "src", unit), "-o", os.devnull], capture_output=True, text=True)
        found |= {(m.group(1), int(m.group(2))) for m in re.finditer(
            r"([A-Za-z_]+\.(?:cpp|h)):(\d+):\d+: optimized: loop vectorized", result.stderr)}
    return ["%s:%d" % place for place in sorted(found)]


def peak_memory_kib(path, name):
    """Peak resident KiB of a process after one lookup, and what the lookup added."""
    before, after = map(int, run(BENCH, "memoria", path, name, capture_output=True, text=True).stdout.split())
    return after, after - before


def instructions(binary, path, name, count, method):
    out = os.path.join(RESULTS, "callgrind.out")
    err = run("valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, binary, "conta", path, name,
              str(count), method, capture_output=True, text=True).stderr
    os.remove(out)
    return int(re.search(r"Collected : (\d+)", err).group(1))


def instructions_per_lookup(binary, path, name, method):
    return (instructions(binary, path, name, 2000, method) - instructions(binary, path, name, 0, method)) / 2000


def syscalls_per_entry():
    path = os.path.join(RESULTS, "writes.txt")
    summary = os.path.join(RESULTS, "strace.txt")
    counts = {}
    for n in (0, 1000):
        run("strace", "-f", "-c", "-o", summary, BENCH, "scrivi", path, str(n))
        counts[n] = strace_counts(summary)[1]
    os.remove(path)
    return (counts[1000] - counts[0]) / 1000


def main():
    quick = "--quick" in sys.argv[1:]
    only = [a[len("--only="):] for a in sys.argv[1:] if a.startswith("--only=")]
    if "--builds" in sys.argv[1:] or only:
        ensure_tools()
        build()
        os.makedirs(RESULTS, exist_ok=True)
        os.makedirs(STORES, exist_ok=True)
        print_builds(builds(quick, only or None))
        return
    sizes = [100, 1000, 10000] if quick else [100, 1000, 10000, 100000, 1000000, 2000000]
    ensure_tools()
    build()
    os.makedirs(RESULTS, exist_ok=True)
    say("writing stores of %s entries" % ", ".join(str(n) for n in sizes))
    stores, crlf = make_stores(sizes)
    say("in-process lookups, reads and appends with the store at -O3 (Google Benchmark)")
    medians = google_benchmark(BENCH, stores + crlf, "google-benchmark.json")
    say("the same at -O2")
    medians_o2 = google_benchmark(BENCH_O2, stores, "google-benchmark-O2.json")
    crlf_store = {n: path for n, path, _ in crlf}

    def ms(table, key):
        return table[key]["real_time"] / 1000

    rows = []
    for n, path, names in stores:
        say("whole processes and peak memory on %d entries" % n)
        wc = time_command(["wc", "-l", path])
        read_process = time_command([READ_LOOP, path])
        read_process_cxx = time_command([READ_LOOP_CXX, path])
        memory, growth = peak_memory_kib(path, names[-1][1])
        for position, name in names:
            key = "%s:%s" % (path, name)
            store, store_o2 = ms(medians, "lookup:" + key), ms(medians_o2, "lookup:" + key)
            grep = time_command(["grep", "-F", "-x", "-m1", "-A1", name, path])
            lookup_process = time_command([LOOKUP, path, name])
            # The same name's lookup in the CR LF copy, over its own read() loop.
            crlf_ms = crlf_ratio = float("nan")
            if position == "last":
                crlf_key = "%s:%s" % (crlf_store[n], name)
                crlf_ms = ms(medians, "lookup:" + crlf_key)
                crlf_ratio = crlf_ms / ms(medians, "readloop:" + crlf_key)
            read_loop = ms(medians, "readloop:" + key)
            rows.append(dict(entries=n, bytes=os.path.getsize(path), position=position, store_O3_ms=store,
                             store_O2_ms=store_o2, line_scan_ms=ms(medians, "linescan:" + key),
                             read_loop_ms=read_loop, lookup_process_ms=lookup_process, grep_ms=grep, wc_ms=wc,
                             read_process_ms=read_process, read_process_cxx_ms=read_process_cxx,
                             store_O3_over_read_loop=store / read_loop,
                             process_over_read_process=lookup_process / read_process,
                             process_over_read_process_cxx=lookup_process / read_process_cxx,
                             peak_rss_kib=memory, lookup_rss_kib=growth, store_O3_crlf_ms=crlf_ms,
                             store_O3_crlf_over_read_loop=crlf_ratio))

    lookup_csv = os.path.join(RESULTS, "lookup.csv")
    write_csv(lookup_csv, LOOKUP_COLUMNS, rows)

    say("instructions per lookup on the small stores (callgrind)")
    small = []
    for n, path, names in stores[:3]:
        name = names[-1][1]
        small.append((n, instructions_per_lookup(BENCH, path, name, "blocchi"),
                      instructions_per_lookup(BENCH_O2, path, name, "blocchi"),
                      instructions_per_lookup(BENCH, path, name, "righe")))
    writes = {key[len("write:"):]: b for key, b in medians.items() if key.startswith("write:")}
    say("system calls per append (strace)")
    calls = syscalls_per_entry()
    with open(os.path.join(RESULTS, "writes.csv"), "w") as f:
        f.write("method,file_bytes,entries_per_second\n")
        for key, b in sorted(writes.items()):
            method, size = key.split(":")
            f.write("%s,%s,%.0f\n" % (method, size, b["items_per_second"]))
        f.write("syscalls_per_entry,,%.2f\n" % calls)
    concurrent = []
    for folder in (tempfile.gettempdir(), "/dev/shm"):
        if os.path.isdir(folder):
            say("lookups during appends in %s" % folder)
            store = os.path.join(folder, "filesTesto-bench-concurrent.txt")
            out = run(BENCH, "concorrente", store, "2" if quick else "10", capture_output=True, text=True).stdout
            lookups, second = map(int, out.split())
            concurrent.append((folder, lookups, second))
    with open(os.path.join(RESULTS, "concurrent.csv"), "w") as f:
        f.write("folder,lookups,second_looks\n")
        for row in concurrent:
            f.write("%s,%d,%d\n" % row)
    say("the two shapes of names: lookup over read() loop, paired rounds")
    shape_rows = shapes(quick)
    with open(os.path.join(RESULTS, "shapes.csv"), "w") as f:
        f.write("shape,entries,bytes,read_loop_gb_per_s,O3_median,O3_q1,O3_q3,O2_median,O2_q1,O2_q3,"
                "no_candidates_median,candidates_per_mb,fixed_filter_candidates_per_mb\n")
        for shape, n, size, ratios, store, fixed in shape_rows:
            f.write("%s,%d,%d,%.2f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.1f,%.1f\n" % (
                shape, n, size, read_speed(size, ratios), *ratios["-O3"][:3], *ratios["-O2"][:3],
                ratios["none"][0], store, fixed))
    say("every build: the last name over the read() loop")
    build_rows = builds(quick)
    vectorised = vectorised_at_o2()
    title = "filesTesto lookups. %s; Release build, GCC -O3 (and -O2 where named)" % machine()
    plot(lookup_csv, os.path.join(RESULTS, "lookup.png"), title.replace('"', "'"))

    print("Machine: " + machine())
    print()
    print("In the process, ms (median of 5 runs, warm cache); whole processes, ms (median of at least 5 runs):")
    print()
    print_markdown(LOOKUP_COLUMNS, rows)
    print()
    print("| entries | instructions per lookup of the last entry: LeggiString -O3 | -O2 | -O2/-O3 | line scan |")
    print("|---:|---:|---:|---:|---:|")
    for n, blocks, blocks_o2, lines in small:
        print("| %d | %.0f | %.0f | %.2f | %.0f |" % (n, blocks, blocks_o2, blocks_o2 / blocks, lines))
    print()
    print("| append | file before, bytes | entries per second | store/two-line |")
    print("|---|---:|---:|---:|")
    for size in sorted({key.split(":")[1] for key in writes}, key=int):
        store = writes["store:" + size]["items_per_second"]
        two = writes["twoline:" + size]["items_per_second"]
        print("| one write, locked | %s | %.0f | %.2f |" % (size, store, store / two))
        print("| two-line append | %s | %.0f | |" % (size, two))
        if "group100:" + size in writes:
            group = writes["group100:" + size]["items_per_second"]
            print("| 100 in a group of changes, one append | %s | %.0f | %.2f |" % (size, group, group / two))
    print()
    print("System calls per appended entry: %.2f" % calls)
    print()
    print("| lookups during appends, in | lookups | second looks | share |")
    print("|---|---:|---:|---:|")
    for folder, lookups, second in concurrent:
        print("| %s | %d | %d | %.3f%% |" % (folder, lookups, second, 100.0 * second / max(lookups, 1)))
    print()
    print("Lookup of the last name over a read() loop of the same file, paired rounds in one process "
          "(median, quartiles):")
    print()
    print("| names | entries | MB | read() loop GB/s | -O3 | -O2 | no candidates, -O3 | candidates per MB "
          "| with a fixed three-byte filter |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for shape, n, size, ratios, store, fixed in shape_rows:
        print("| %s | %d | %.1f | %.1f | %.3f (%.3f-%.3f) | %.3f (%.3f-%.3f) | %.3f | %.1f | %.1f |" % (
            shape, n, size / 1e6, read_speed(size, ratios), *ratios["-O3"][:3], *ratios["-O2"][:3],
            ratios["none"][0], store, fixed))
    print()
    lines = ", ".join(vectorised) or "none"
    print("Loops of the store's units that GCC vectorises at -O2 in the plain loop build: " + lines)
    whole, open_end = ms(medians, "endlookup:intera"), ms(medians, "endlookup:aperta")
    print()
    print("A lookup of the last entry of 1,000: %.4f ms with its final line end, %.4f ms with a second look "
          "(%.2fx)" % (whole, open_end, open_end / whole))
    print()
    print_builds(build_rows)
    print("Results in " + RESULTS)


if __name__ == "__main__":
    main()
