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
Needs gnuplot, strace and valgrind: installs those that are missing with
apt-get, which needs root, and says so before it starts. Prints what it is
doing as it goes, on standard error.

  - in each build a user may make (GCC and Clang at -O2, -O3 and -Os,
    Clang with libc++ at -O3 and -Os), the last name over the bare read()
    loop on stores of 2x10^6 and 10^5 entries of both shapes; and the
    instructions of a process's first lookup and of a later one on the
    demonstration's file (callgrind, LD_BIND_NOW=1).

Usage: [CXX_GCC=g++] [CXX_CLANG=clang++] bench/run.py [--quick] [--builds]   (--quick: stores up to 10^4
entries; --builds: only the table of builds)
"""
import json
import math
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
BENCH = os.path.join(BUILD, "bench", "store_bench")
BENCH_O2 = os.path.join(BUILD, "bench", "store_bench_O2")
LOOKUP = os.path.join(BUILD, "bench", "store_lookup")
READ_LOOP = os.path.join(BUILD, "bench", "read_loop")
READ_LOOP_CXX = os.path.join(BUILD, "bench", "read_loop_cxx")
STORES = os.path.join(BUILD, "bench-stores")
# The store's units, as the build lists them: every one is looked at for
# loops that GCC vectorises, so a kernel that moves stays in the report.
UNITS = os.path.join(BUILD, "filesTesto-units.txt")
RESULTS = os.path.join(BUILD, "bench-results")
DEMO = b"anno\n2009\nmese\n1\npi_greco\n3.140000\nnominativo\nbrondilo morvek\n"
C_LOCALE = dict(os.environ, LC_ALL="C")


def run(*args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def say(text):
    """What the benchmark is doing, as it goes."""
    sys.stderr.write("bench: %s\n" % text)
    sys.stderr.flush()


def ensure_tools():
    missing = [pkg for tool, pkg in (("gnuplot", "gnuplot-nox"), ("strace", "strace"),
                                     ("valgrind", "valgrind")) if shutil.which(tool) is None]
    if not missing:
        return
    command = "apt-get install --no-install-recommends " + " ".join(missing)
    if os.geteuid() != 0:
        sys.exit("bench: needs %s; run `%s` as root, or run this as root to have it done" % (
            ", ".join(missing), command))
    say("installing %s with apt-get (as root)" % ", ".join(missing))
    run("apt-get", "update")
    run("apt-get", "install", "-y", "--no-install-recommends", *missing,
        env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def build():
    """Builds with the bench preset; on failure, shows what CMake said."""
    say("building (the bench preset)")
    for step in (["cmake", "--preset", "bench"],
                 ["cmake", "--build", "--preset", "bench", "--target", "store_bench", "store_bench_O2",
                  "store_lookup", "read_loop", "read_loop_cxx", "store_scan", "-j"]):
        result = subprocess.run(step, cwd=ROOT, capture_output=True, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stdout + result.stderr)
            sys.exit("bench: `%s` failed" % " ".join(step))


def crlf_path(path):
    return path[:-len(".txt")] + "-crlf.txt"


def demo_crlf():
    """The demonstration's file with CR LF line ends, as the Windows build
    writes it; its path."""
    path = crlf_path(os.path.join(STORES, "demo.txt"))
    with open(path, "wb") as f:
        f.write(DEMO.replace(b"\n", b"\r\n"))
    return path


def make_stores(sizes):
    """Returns [(entries, path, [(position, name)])], and for each size the
    same store with CR LF line ends, with its last name only."""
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
    crlf = [(4, demo_crlf(), [("last", "nominativo")])]
    for n, path, names in stores[1:]:
        run(BENCH, "genera", crlf_path(path), str(n), "crlf")
        crlf.append((n, crlf_path(path), [("last", names[-1][1])]))
    return stores, crlf


def time_command(args, min_runs=5, min_seconds=0.3):
    """Median wall time of a command in ms."""
    times = []
    start = time.perf_counter()
    while len(times) < min_runs or time.perf_counter() - start < min_seconds:
        t = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, env=C_LOCALE, check=False)
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)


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


# The builds a user may make of the store: GCC and Clang at each level,
# and Clang with LLVM's libc++. CXX_GCC and CXX_CLANG name other compilers.
GCC = os.environ.get("CXX_GCC", "g++")
CLANG = os.environ.get("CXX_CLANG", "clang++")
BUILDS = [("GCC -O2", [GCC, "-O2"]), ("GCC -O3", [GCC, "-O3"]), ("GCC -Os", [GCC, "-Os"]),
          ("Clang -O2", [CLANG, "-O2"]), ("Clang -O3", [CLANG, "-O3"]), ("Clang -Os", [CLANG, "-Os"]),
          ("Clang -O2, libc++", [CLANG, "-stdlib=libc++", "-O2"]),
          ("Clang -O3, libc++", [CLANG, "-stdlib=libc++", "-O3"]),
          ("Clang -Os, libc++", [CLANG, "-stdlib=libc++", "-Os"]),
          ("GCC -O2, plain loop", [GCC, "-O2", "-DFILESTESTO_CICLO_SEMPLICE"]),
          ("Clang -O2, plain loop", [CLANG, "-O2", "-DFILESTESTO_CICLO_SEMPLICE"]),
          ("GCC -O2, wide vectors off", [GCC, "-O2", "-DFILESTESTO_LARGHEZZA_MASSIMA=16"]),
          ("GCC -O2, i686", [GCC, "-m32", "-O2"])]
# Where the summaries may take wider vectors than 16 bytes: the builds
# that use vector types, on x86-64.
WIDE = platform.machine() in ("x86_64", "AMD64")


def has_wider_ways(name):
    return WIDE and "plain loop" not in name and "off" not in name and "i686" not in name
SOURCES = sorted(os.path.join(ROOT, "src", f) for f in os.listdir(os.path.join(ROOT, "src")) if f.endswith(".cpp"))


def build_scan(name, command):
    """store_scan, the store compiled in, built as `command` builds."""
    folder = os.path.join(BUILD, "builds", re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-"))
    os.makedirs(folder, exist_ok=True)
    binary = os.path.join(folder, "store_scan")
    run(*command, "-std=c++17", "-DNDEBUG", "-DFILESTESTO_CONTATORI", "-I", os.path.join(ROOT, "src"), "-I",
        os.path.join(ROOT, "bench"), os.path.join(ROOT, "bench", "scan_main.cpp"), *SOURCES, "-o", binary)
    return binary


def lanes_env(lanes):
    """The environment that caps the summaries' vectors at `lanes` bytes (None: the widest)."""
    return dict(os.environ, FILESTESTO_LARGHEZZA=str(lanes)) if lanes else None


def chosen_lanes(binary, lanes=None):
    """The width the binary's summaries take, capped at `lanes`."""
    return int(run(binary, "corsie", capture_output=True, text=True, env=lanes_env(lanes)).stdout)


def ways(name, binary, quick):
    """The widths of the summaries to measure in a build: the one it takes,
    and without --quick each narrower one that it has."""
    widest = chosen_lanes(binary)
    if quick or not has_wider_ways(name):
        return [(widest, None)]
    found = []
    for lanes in (64, 32, 16):
        taken = chosen_lanes(binary, lanes)
        if taken not in [w for w, _ in found]:
            found.append((taken, lanes))
    return found


def first_and_later(binary, path, name):
    """Instructions of a process's first lookup and of each later one,
    under callgrind with every symbol bound at start-up."""
    env = dict(os.environ, LD_BIND_NOW="1")

    def counted(count):
        out = os.path.join(RESULTS, "callgrind.out")
        err = run("valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, binary, "conta", path, name,
                  str(count), capture_output=True, text=True, env=env).stderr
        os.remove(out)
        return int(re.search(r"Collected : (\d+)", err).group(1))

    none, one, many = counted(0), counted(1), counted(101)
    return one - none, (many - one) / 100


def builds(quick):
    """The last name over the bare read() loop in every build, for both
    shapes of names, on a large and a smaller store; and, in the GCC -O2
    build, what a first and a later lookup cost on the demonstration's file."""
    sizes = (10000, 1000) if quick else (2000000, 100000)
    rounds = "21" if quick else "101"
    binaries = []
    for name, command in BUILDS:
        say("building store_scan: " + name)
        binaries.append((name, build_scan(name, command)))
    stores = []
    for make, pattern in (("genera", "chiave_%d"), ("genera_sensori", "sensor_%d_reading")):
        for n in sizes:
            path = os.path.join(STORES, "%s-%d.txt" % (make, n))
            run(BENCH, make, path, str(n))
            stores.append((pattern.split("_")[0], n, path, pattern % (n - 1)))
            run(BENCH, make, crlf_path(path), str(n), "crlf")
            stores.append((pattern.split("_")[0] + " CR LF", n, crlf_path(path), pattern % (n - 1)))
    rows = []
    for name, binary in binaries:
        for width, lanes in ways(name, binary, quick):
            say("the last name over the read() loop: %s, %d-byte vectors" % (name, width))
            ratios = [float(run(binary, "rapporto", path, looked_up, rounds, capture_output=True, text=True,
                                env=lanes_env(lanes)).stdout.split()[0]) for _, _, path, looked_up in stores]
            rows.append((name, width, ratios))
    for _, _, path, _ in stores:
        os.remove(path)
    by_size = ratio_by_size(binaries[0], quick)
    demo = os.path.join(STORES, "demo.txt")
    with open(demo, "wb") as f:
        f.write(DEMO)
    first, later = first_and_later(binaries[0][1], demo, "nominativo")
    return [(kind, n) for kind, n, _, _ in stores], rows, first, later, by_size


def ratio_by_size(build, quick):
    """The last name over the read() loop in one build, chiave_<i> names
    with LF, on stores of every size, for each width the build has: where
    each width pays. Plotted into paths.png."""
    name, binary = build
    sizes = (1000, 10000) if quick else (1000, 10000, 100000, 1000000, 2000000)
    rounds = "21" if quick else "101"
    widths = ways(name, binary, False)
    table = []
    for n in sizes:
        path = os.path.join(STORES, "genera-%d.txt" % n)
        run(BENCH, "genera", path, str(n))
        say("the last name over the read() loop by size: %s, %d entries" % (name, n))
        table.append((n, os.path.getsize(path), [float(run(binary, "rapporto", path, "chiave_%d" % (n - 1), rounds,
                                                           capture_output=True, text=True,
                                                           env=lanes_env(lanes)).stdout.split()[0])
                                                 for _, lanes in widths]))
        os.remove(path)
    csv_path = os.path.join(RESULTS, "paths.csv")
    with open(csv_path, "w") as f:
        f.write("entries,bytes," + ",".join("lanes_%d" % w for w, _ in widths) + "\n")
        for n, size, ratios in table:
            f.write("%d,%d,%s\n" % (n, size, ",".join("%.4f" % r for r in ratios)))
    plot_paths(csv_path, os.path.join(RESULTS, "paths.png"), [w for w, _ in widths], name)
    return name, [w for w, _ in widths], table


def plot_paths(csv_path, png_path, widths, name):
    lines = ", \\\n     ".join(
        "'%s' using 2:%d with linespoints pt %d ps 1.2 title '%d-byte vectors'" % (csv_path if k == 0 else "", k + 3,
                                                                                  (7, 5, 9)[k % 3], w)
        for k, w in enumerate(widths))
    script = f"""
set terminal pngcairo size 900,560 font ',10' noenhanced
set output '{png_path}'
set datafile separator ','
set key autotitle columnhead
set logscale x
set format x '10^%L'
set grid
set key top right box opaque
set title "filesTesto: the last name over a read() loop of the same file, in one process, {name}\\n{machine().replace('"', "'")}"
set xlabel 'store size, bytes (log scale)'
set ylabel 'lookup time / read() loop time, median of paired rounds'
set yrange [1:*]
plot {lines}
"""
    run("gnuplot", input=script, text=True)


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


def plot(csv_path, png_path, title):
    # Columns of lookup.csv, counted from 1.
    col = {name: i + 1 for i, name in enumerate(CSV_COLUMNS)}
    last = "'< grep \",last,\" %s'" % csv_path
    script = f"""
set terminal pngcairo size 1400,620 font ',10' noenhanced
set output '{png_path}'
set datafile separator ','
set logscale xy
set format x '10^%L'
set xrange [4:*]
set autoscale xfixmax
set grid
set key top left box opaque
set multiplot layout 1,2 title "{title}"

set title 'In the process: one lookup of the last entry'
set xlabel 'entries in the store (log scale)'
set ylabel 'ms, median of 5 runs, warm cache (log scale)'
plot {last} using 1:{col['store_O3_ms']} with linespoints pt 7 ps 1.2 title 'LeggiString, -O3', \\
     '' using 1:{col['store_O2_ms']} with linespoints pt 4 ps 1.2 title 'LeggiString, -O2', \\
     '' using 1:{col['store_O3_crlf_ms']} with linespoints pt 6 ps 1.2 title 'LeggiString, -O3, the store with CR LF line ends', \\
     '' using 1:{col['line_scan_ms']} with linespoints pt 9 ps 1.2 title 'line-by-line scan (getline)', \\
     '' using 1:{col['read_loop_ms']} with linespoints pt 2 ps 1.2 dt 2 title 'read() loop over the file, 64 KiB blocks'

set title 'Whole processes: start, one lookup of the last entry, exit'
set ylabel 'ms, median of at least 5 runs, warm cache (log scale)'
plot {last} using 1:{col['lookup_process_ms']} with linespoints pt 7 ps 1.2 title 'store_lookup: one lookup on the store (-O3)', \\
     '' using 1:{col['grep_ms']} with linespoints pt 5 ps 1.2 title 'grep -F -x -m1 -A1', \\
     '' using 1:{col['wc_ms']} with linespoints pt 8 ps 1.2 title 'wc -l', \\
     '' using 1:{col['read_process_ms']} with linespoints pt 2 ps 1.2 dt 2 title 'read_loop: read() in 64 KiB blocks, a C process', \\
     '' using 1:{col['read_process_cxx_ms']} with linespoints pt 1 ps 1.2 dt 3 title 'read_loop_cxx: the same in a C++ process, the floor of store_lookup'
unset multiplot
"""
    run("gnuplot", input=script, text=True)


def cell(form):
    """A Markdown cell's text for a value: empty for a NaN (a CR LF figure
    on a row that has none)."""
    return lambda v: "" if isinstance(v, float) and math.isnan(v) else form % v


# The lookup table's columns, once for the CSV and the Markdown: the CSV's
# name, the Markdown's heading, how the CSV and the Markdown write a value.
LOOKUP_COLUMNS = [
    ("entries", "entries", "%d", cell("%d")),
    ("bytes", "MB", "%d", lambda v: "%.3f" % (v / 1e6)),
    ("position", "entry", "%s", cell("%s")),
    ("store_O3_ms", "LeggiString -O3", "%.4f", cell("%.4f")),
    ("store_O2_ms", "LeggiString -O2", "%.4f", cell("%.4f")),
    ("line_scan_ms", "line scan", "%.4f", cell("%.4f")),
    ("read_loop_ms", "read() loop", "%.4f", cell("%.4f")),
    ("lookup_process_ms", "lookup process", "%.4f", cell("%.2f")),
    ("grep_ms", "grep", "%.4f", cell("%.2f")),
    ("wc_ms", "wc -l", "%.4f", cell("%.2f")),
    ("read_process_ms", "read() process", "%.4f", cell("%.2f")),
    ("read_process_cxx_ms", "C++ read() process", "%.4f", cell("%.2f")),
    ("store_O3_over_read_loop", "-O3/read() loop", "%.4f", cell("%.3f")),
    ("process_over_read_process", "process/read() process", "%.4f", cell("%.3f")),
    ("process_over_read_process_cxx", "process/C++ read() process", "%.4f", cell("%.3f")),
    ("peak_rss_kib", "peak RSS KiB", "%d", cell("%d")),
    ("lookup_rss_kib", "added by the lookup", "%d", cell("%d")),
    ("store_O3_crlf_ms", "-O3, CR LF", "%.4f", cell("%.4f")),
    ("store_O3_crlf_over_read_loop", "CR LF/its read() loop", "%.4f", cell("%.3f")),
]
CSV_COLUMNS = [name for name, _, _, _ in LOOKUP_COLUMNS]


def write_csv(path, columns, rows):
    """Rows (dicts by the columns' CSV names) as a CSV file."""
    with open(path, "w") as f:
        f.write(",".join(name for name, _, _, _ in columns) + "\n")
        for row in rows:
            f.write(",".join(form % row[name] for name, _, form, _ in columns) + "\n")


def print_markdown(columns, rows):
    """The same rows as a Markdown table: text columns to the left."""
    print("| " + " | ".join(heading for _, heading, _, _ in columns) + " |")
    print("|" + "|".join("---" if form == "%s" else "---:" for _, _, form, _ in columns) + "|")
    for row in rows:
        print("| " + " | ".join(write(row[name]) for name, _, _, write in columns) + " |")


def print_builds(result):
    columns, rows, first, later, by_size = result
    print("Lookup of the last name over the bare read() loop, median of paired rounds in one process, in each "
          "build, on stores with LF and with CR LF line ends. In every GCC and Clang build but the plain "
          "loop ones the summaries' rows are computed with the compilers' vector types; the vectors column "
          "says how many places at a time (16; on x86-64, 32 with AVX2 and 64 with AVX-512BW, chosen when "
          "the process starts, each narrower one asked for through FILESTESTO_LARGHEZZA):")
    print()
    print("| build | vectors | " + " | ".join("%s, %d" % c for c in columns) + " |")
    print("|---|---:|" + "---:|" * len(columns))
    for name, width, ratios in rows:
        vectors = "plain loop" if "plain loop" in name or "i686" in name else "%d bytes" % width
        print("| %s | %s | %s |" % (name, vectors, " | ".join("%.2f" % r for r in ratios)))
    name, widths, table = by_size
    print()
    print("By store size, %s, chiave_<i> names with LF (plotted in paths.png):" % name)
    print()
    print("| entries | MB | " + " | ".join("%d-byte vectors" % w for w in widths) + " |")
    print("|---:|---:|" + "---:|" * len(widths))
    for n, size, ratios in table:
        print("| %d | %.2f | %s |" % (n, size / 1e6, " | ".join("%.2f" % r for r in ratios)))
    print()
    print("Instructions on the demonstration's file (GCC -O2, symbols bound at start-up): the first lookup "
          "of a process %d, each later one %.0f (%.1fx)" % (first, later, first / later))


def main():
    quick = "--quick" in sys.argv[1:]
    if "--builds" in sys.argv[1:]:
        ensure_tools()
        build()
        os.makedirs(RESULTS, exist_ok=True)
        os.makedirs(STORES, exist_ok=True)
        print_builds(builds(quick))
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
