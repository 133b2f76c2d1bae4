"""Running the benchmark's programs: the project's paths, running and
timing a command, the tools it needs, the bench preset's build, and the
machine it runs on."""
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
BENCH = os.path.join(BUILD, "bench", "store_bench")
BENCH_O2 = os.path.join(BUILD, "bench", "store_bench_O2")
LOOKUP = os.path.join(BUILD, "bench", "store_lookup")
READ_LOOP = os.path.join(BUILD, "bench", "read_loop")
READ_LOOP_CXX = os.path.join(BUILD, "bench", "read_loop_cxx")
STORES = os.path.join(BUILD, "bench-stores")
DEMO_PROGRAM = os.path.join(BUILD, "demo", "demo")
# The store's units, as the build lists them: every one is looked at for
# loops that GCC vectorises, so a kernel that moves stays in the report.
UNITS = os.path.join(BUILD, "filesTesto-units.txt")
RESULTS = os.path.join(BUILD, "bench-results")
C_LOCALE = dict(os.environ, LC_ALL="C")


def run(*args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def say(text):
    """What the benchmark is doing, as it goes."""
    sys.stderr.write("bench: %s\n" % text)
    sys.stderr.flush()


def ensure_tools():
    """Installs with apt-get (as root) the tools that the benchmark runs and
    this machine lacks: gnuplot, strace, valgrind, and for the Windows
    builds mingw-w64 and Wine, through the CI scripts' own installer."""
    missing = [pkg for tool, pkg in (("gnuplot", "gnuplot-nox"), ("strace", "strace"), ("valgrind", "valgrind"),
                                     ("i686-w64-mingw32-g++-posix", "g++-mingw-w64-i686"),
                                     ("x86_64-w64-mingw32-g++-posix", "g++-mingw-w64-x86-64"),
                                     ("wine", "wine"), ("wine", "wine32:i386"), ("wine", "wine64"))
               if shutil.which(tool) is None]
    if not missing:
        return
    if os.geteuid() != 0:
        sys.exit("bench: needs %s; run this as root to have them installed with apt-get" % ", ".join(missing))
    say("installing %s with apt-get (as root)" % ", ".join(missing))
    run("bash", "-c", '. .ci/common.sh && need "$@"', "need", *missing, cwd=ROOT)


def build(targets=("store_bench", "store_bench_O2", "store_lookup", "read_loop", "read_loop_cxx", "store_scan",
                   "amalgamate", "demo")):
    """Builds `targets` with the bench preset; on failure, shows what CMake
    said."""
    say("building %s (the bench preset)" % ", ".join(targets))
    for step in (["cmake", "--preset", "bench"], ["cmake", "--build", "--preset", "bench", "--target", *targets, "-j"]):
        result = subprocess.run(step, cwd=ROOT, capture_output=True, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stdout + result.stderr)
            sys.exit("bench: `%s` failed" % " ".join(step))


def strace_counts(summary):
    """The calls by name, and their total, in the summary that strace -c
    wrote to the file `summary`: its lines are % time, seconds, usecs/call,
    calls, [errors], name."""
    counts = {}
    total = 0
    with open(summary) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit():
                if fields[-1] == "total":
                    total = int(fields[3])
                else:
                    counts[fields[-1]] = counts.get(fields[-1], 0) + int(fields[3])
    return counts, total


def time_command(args, min_runs=5, min_seconds=0.3):
    """Median wall time of a command in ms."""
    times = []
    start = time.perf_counter()
    while len(times) < min_runs or time.perf_counter() - start < min_seconds:
        t = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, env=C_LOCALE, check=False)
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            cpu = re.search(r"model name\s*:\s*(.*)", f.read()).group(1)
    except (OSError, AttributeError):
        pass
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return "%s, %d cores, %s %s, %s" % (cpu, os.cpu_count(), platform.system(), platform.release(), compiler)
