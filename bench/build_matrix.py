"""The build matrix: the store compiled as users build it (GCC and Clang at
each level, libc++, the plain loop, i686, and Windows under Wine), each
build's lookup of the last name over its bare read loop, and which way of
the summaries each one takes."""
import atexit
import os
import re
import shutil
import subprocess
import tempfile
from collections import namedtuple

from report import plot_paths
from running import BUILD, RESULTS, ROOT, STORES, BENCH, run, say
from stores import crlf_path, demo_bytes

# A build: its name, the compiler's command line, whether its programs run
# under Wine, and whether it compiles the two-file drop-in rather than the
# sources. It is measured at each width of the summaries' table as a cap
# (FILESTESTO_LARGHEZZA): each distinct way that the caps leave it is a row.
Build = namedtuple("Build", "name command wine dropin")
# CXX_GCC and CXX_CLANG name other compilers.
GCC = os.environ.get("CXX_GCC", "g++")
CLANG = os.environ.get("CXX_CLANG", "clang++")
# The Windows builds as the project's toolchain files make them: Release
# (-O3), the runtime linked in.
MINGW32 = "i686-w64-mingw32-g++-posix"
MINGW64 = "x86_64-w64-mingw32-g++-posix"
WINDOWS = ["-static", "-static-libgcc", "-static-libstdc++"]


def native(name, *command):
    return Build(name, list(command), False, False)


BUILDS = [native("GCC -O2", GCC, "-O2"), native("GCC -O3", GCC, "-O3"), native("GCC -Os", GCC, "-Os"),
          native("Clang -O2", CLANG, "-O2"), native("Clang -O3", CLANG, "-O3"), native("Clang -Os", CLANG, "-Os"),
          native("Clang -O2, libc++", CLANG, "-stdlib=libc++", "-O2"),
          native("Clang -O3, libc++", CLANG, "-stdlib=libc++", "-O3"),
          native("Clang -Os, libc++", CLANG, "-stdlib=libc++", "-Os"),
          native("GCC -O2, plain loop", GCC, "-O2", "-DFILESTESTO_CICLO_SEMPLICE"),
          native("GCC -O3, plain loop", GCC, "-O3", "-DFILESTESTO_CICLO_SEMPLICE"),
          native("GCC -Os, plain loop", GCC, "-Os", "-DFILESTESTO_CICLO_SEMPLICE"),
          native("Clang -O2, plain loop", CLANG, "-O2", "-DFILESTESTO_CICLO_SEMPLICE"),
          native("GCC -O2, wide vectors off", GCC, "-O2", "-DFILESTESTO_LARGHEZZA_MASSIMA=16"),
          native("GCC -O2, i686", GCC, "-m32", "-O2"),
          Build("32-bit Windows, Release", [MINGW32, "-O3", *WINDOWS], True, False),
          Build("64-bit Windows, Release", [MINGW64, "-O3", *WINDOWS], True, False),
          Build("32-bit Windows, the drop-in at -O2", [MINGW32, "-O2", *WINDOWS], True, True)]
# The sources as a user compiles them by hand (the README: src/*.cpp).
SOURCES = sorted(os.path.join(ROOT, "src", f) for f in os.listdir(os.path.join(ROOT, "src")) if f.endswith(".cpp"))
# The two-file drop-in, which the bench preset's build makes.
DROP_IN = os.path.join(BUILD, "amalgamate", "filesTesto.cpp")


def build_scan(build):
    """store_scan, the store compiled in, built as `build` says."""
    folder = os.path.join(BUILD, "builds", re.sub(r"[^A-Za-z0-9]+", "-", build.name).strip("-"))
    os.makedirs(folder, exist_ok=True)
    binary = os.path.join(folder, "store_scan" + (".exe" if build.wine else ""))
    units = [DROP_IN] if build.dropin else SOURCES
    run(*build.command, "-std=c++17", "-DNDEBUG", "-DFILESTESTO_CONTATORI", "-I", os.path.join(ROOT, "src"), "-I",
        os.path.join(ROOT, "bench"), os.path.join(ROOT, "bench", "scan_main.cpp"), *units, "-o", binary)
    return binary


_wine = {}


def wine_environment():
    """The environment for Wine programs: a prefix of the benchmark's own,
    made at the first call, whose server runs until the benchmark ends."""
    if not _wine:
        prefix = tempfile.mkdtemp(prefix="filesTesto-bench-wine-")
        # No Mono or Gecko: their installers would ask on a desktop.
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=")
        say("starting Wine in " + prefix)
        run("wineserver", "-p", env=env)
        run("wineboot", "--init", env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stop():
            subprocess.run(["wineserver", "-k"], env=env, check=False)
            shutil.rmtree(prefix, ignore_errors=True)

        atexit.register(stop)
        _wine.update(env)
    return dict(_wine)


def scan(build, binary, *args, lanes=None):
    """What store_scan prints, run as its build runs (under Wine for a
    Windows build, with paths on Wine's drive Z:), with the summaries'
    width capped at `lanes` where given."""
    env = wine_environment() if build.wine else dict(os.environ)
    if lanes:
        env["FILESTESTO_LARGHEZZA"] = str(lanes)
    if build.wine:
        args = ["Z:" + a.replace("/", "\\") if a.startswith("/") else a for a in args]
        command = ["wine", binary, *args]
    else:
        command = [binary, *args]
    return run(*command, capture_output=True, text=True, env=env).stdout


def ways(build, binary, quick):
    """The ways of the summaries to measure in a build, as (width, cap):
    the one it takes, and without --quick each other that the widths of its
    table give as caps."""
    widest = int(scan(build, binary, "corsie"))
    if quick:
        return [(widest, None)]
    found = []
    for lanes in map(int, scan(build, binary, "larghezze").split()):
        taken = int(scan(build, binary, "corsie", lanes=lanes))
        if taken not in [w for w, _ in found]:
            found.append((taken, lanes))
    return found


def way_name(width):
    return "plain loop" if width == 8 else "%d bytes" % width


def ratio(build, binary, path, name, rounds, lanes):
    """The lookup of `name` over the bare read loop, median of paired rounds."""
    return float(scan(build, binary, "rapporto", path, name, rounds, lanes=lanes).split()[0])


def kernels(build, binary, path, name):
    """The summaries' kernel alone in each way of a build, in the core's
    cycles per byte over the scan's 256 KiB window in the processor's
    caches, and the read loop's cycles per byte over the file at `path`
    (store_scan nucleo: kernel.h): ({width: cycles}, read loop's cycles)."""
    lines = scan(build, binary, "nucleo", path, name).splitlines()
    read = float(lines[1].split()[1])
    return {int(w): float(window) for w, window, _ in (line.split() for line in lines[2:])}, read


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


def builds(quick, only=None):
    """The last name over the bare read loop in every build (or those named
    in `only`), for both shapes of names, on a large and a smaller store;
    and, in the GCC -O2 build, what a first and a later lookup cost on the
    demonstration's file and the ratio by store size."""
    sizes = (10000, 1000) if quick else (2000000, 100000)
    rounds = "21" if quick else "101"
    binaries = []
    for build in BUILDS:
        if only is None or build.name in only:
            say("building store_scan: " + build.name)
            binaries.append((build, build_scan(build)))
    stores = []
    for make, pattern in (("genera", "chiave_%d"), ("genera_sensori", "sensor_%d_reading")):
        for n in sizes:
            path = os.path.join(STORES, "%s-%d.txt" % (make, n))
            run(BENCH, make, path, str(n))
            stores.append((pattern.split("_")[0], n, path, pattern % (n - 1)))
            run(BENCH, make, crlf_path(path), str(n), "crlf")
            stores.append((pattern.split("_")[0] + " CR LF", n, crlf_path(path), pattern % (n - 1)))
    rows = []
    for build, binary in binaries:
        say("the kernels alone: " + build.name)
        cycles, read = kernels(build, binary, stores[0][2], stores[0][3])
        for width, lanes in ways(build, binary, quick):
            say("the last name over the read loop: %s, %s" % (build.name, way_name(width)))
            rows.append((build.name, width, cycles[width], read, [ratio(build, binary, path, looked_up, rounds, lanes)
                                                                  for _, _, path, looked_up in stores]))
    for _, _, path, _ in stores:
        os.remove(path)
    if only is not None:
        return [(kind, n) for kind, n, _, _ in stores], rows, None, None, None
    by_size = ratio_by_size(binaries[0], quick)
    demo = os.path.join(STORES, "demo.txt")
    with open(demo, "wb") as f:
        f.write(demo_bytes())
    first, later = first_and_later(binaries[0][1], demo, "nominativo")
    return [(kind, n) for kind, n, _, _ in stores], rows, first, later, by_size


def ratio_by_size(built, quick):
    """The last name over the read loop in one build, chiave_<i> names with
    LF, on stores of every size, for each width the build has: where each
    width pays. Plotted into paths.png."""
    build, binary = built
    sizes = (1000, 10000) if quick else (1000, 10000, 100000, 1000000, 2000000)
    rounds = "21" if quick else "101"
    widths = ways(build, binary, False)
    table = []
    for n in sizes:
        path = os.path.join(STORES, "genera-%d.txt" % n)
        run(BENCH, "genera", path, str(n))
        say("the last name over the read loop by size: %s, %d entries" % (build.name, n))
        table.append((n, os.path.getsize(path), [ratio(build, binary, path, "chiave_%d" % (n - 1), rounds, lanes)
                                                 for _, lanes in widths]))
        os.remove(path)
    csv_path = os.path.join(RESULTS, "paths.csv")
    with open(csv_path, "w") as f:
        f.write("entries,bytes," + ",".join("lanes_%d" % w for w, _ in widths) + "\n")
        for n, size, ratios in table:
            f.write("%d,%d,%s\n" % (n, size, ",".join("%.4f" % r for r in ratios)))
    plot_paths(csv_path, os.path.join(RESULTS, "paths.png"), [w for w, _ in widths], build.name)
    return build.name, [w for w, _ in widths], table


def print_builds(result):
    columns, rows, first, later, by_size = result
    print("Lookup of the last name over the bare read loop (read(); ReadFile in the Windows builds, under "
          "Wine), median of paired rounds in one process, in each build, on stores with LF and with CR LF "
          "line ends. The way column is the summaries' way: the plain loop's 8-byte words, or the compilers' "
          "vector types, 16 bytes, and on x86-64 32 with AVX2 and 64 with AVX-512BW; a build takes the "
          "widest it has that the processor runs, when the process starts, and each narrower one is asked "
          "for through FILESTESTO_LARGHEZZA. Beside them, in the core's cycles per byte: the way's kernel "
          "alone over a 256 KiB window in the caches, and the read loop over the first store:")
    print()
    print("| build | way | kernel, cycles/byte | read loop, cycles/byte | " + " | ".join("%s, %d" % c for c in columns)
          + " |")
    print("|---|---:|---:|---:|" + "---:|" * len(columns))
    for name, width, cycles, read, ratios in rows:
        print("| %s | %s | %.3f | %.3f | %s |" % (name, way_name(width), cycles, read,
                                                   " | ".join("%.2f" % r for r in ratios)))
    if by_size is None:
        return
    name, widths, table = by_size
    print()
    print("By store size, %s, chiave_<i> names with LF (plotted in paths.png):" % name)
    print()
    print("| entries | MB | " + " | ".join(way_name(w) for w in widths) + " |")
    print("|---:|---:|" + "---:|" * len(widths))
    for n, size, ratios in table:
        print("| %d | %.2f | %s |" % (n, size / 1e6, " | ".join("%.2f" % r for r in ratios)))
    print()
    print("Instructions on the demonstration's file (GCC -O2, symbols bound at start-up): the first lookup "
          "of a process %d, each later one %.0f (%.1fx)" % (first, later, first / later))
