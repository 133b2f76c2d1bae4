#!/usr/bin/env python3
"""Benchmarks the filestesto command next to the store's own lookup program
and grep, and counts the system calls of its append.

Builds the bench preset (Release, -O3), writes stores of 10^5 and 2x10^6
entries (10^4 with --quick), with LF and CR LF line ends, and measures with
a warm page cache, in interleaved rounds so that the machine's other work
falls on all three alike:
  - `filestesto get FILE NAME` of the last name, next to store_lookup (one
    LeggiString in a program of its own, its start included) and
    `grep -F -x -m1 -A1 NAME FILE`; the goals: at most 1.1 times
    store_lookup, and less than grep;
  - `filestesto set` of a name in the middle of the store (which rewrites
    it: a copy, a sync, a rename) and `filestesto unset` of one, next to
    `cp` of the store and `sync` of the copy; the goal: at most 1.5 times
    the copy and its sync; and the peak memory of each (the change streams
    the file: flat, whatever its size);
  - `filestesto apply` of 100 sets of names spread over the store, made as
    one change, next to that one set; the goal: at most 1.5 times the set,
    its peak memory flat too;
  - `filestesto list` (each name once, with the value get gives: one pass
    over the file held in memory) next to `filestesto list --all` (every
    entry, streamed); the goals: list at most twice list --all, with its
    peak memory under the file's size and 64 MB; list --all's flat;
  - the system calls of `filestesto put` (strace -c), after a set has
    renamed a new file over the store: those on the store file, which must
    be the library's append (openat, flock, fstat, pread64, write, close),
    and the others, which must be those of the process's start and end
    alone: the calls of a put that is refused before it touches a file,
    less the write of its message.
Writes build-bench/bench-results/command.csv and change.csv, and prints
Markdown tables.

Usage: bench/command.py [--quick]
"""
import collections
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import running as bench  # noqa: E402  the paths, the build and the running are running.py's

COMMAND = os.path.join(bench.BUILD, "command", "filestesto")
GNU_TIME = "/usr/bin/time"
ROUNDS = 15


def interleaved(commands):
    """Median wall time of each command in ms, over ROUNDS rounds in which
    each runs once, in turn."""
    times = [[] for _ in commands]
    for _ in range(ROUNDS):
        for i, args in enumerate(commands):
            t = time.perf_counter()
            subprocess.run(args, stdout=subprocess.DEVNULL, env=bench.C_LOCALE, check=False)
            times[i].append((time.perf_counter() - t) * 1000)
    return [statistics.median(t) for t in times]


def timed(args):
    """Wall time in ms of one run, which must succeed."""
    t = time.perf_counter()
    status = subprocess.run(args, stdout=subprocess.DEVNULL, env=bench.C_LOCALE, check=False).returncode
    if status != 0:
        sys.exit("bench: `%s` ended with %d" % (" ".join(args), status))
    return (time.perf_counter() - t) * 1000


def peak(args):
    """Peak resident memory in KiB of one run, as GNU time gives it: a child
    of this process would count the memory that Python had when it
    forked."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".txt") as out:
        timed([GNU_TIME, "-f", "%M", "-o", out.name] + args)
        return int(out.read().split()[-1])


def applied(args, script):
    """Wall time in ms of one run with `script` on standard input, which
    must succeed."""
    with tempfile.TemporaryFile() as steps:
        steps.write(script.encode())
        steps.seek(0)
        t = time.perf_counter()
        status = subprocess.run(args, stdin=steps, stdout=subprocess.DEVNULL, env=bench.C_LOCALE,
                                check=False).returncode
    if status != 0:
        sys.exit("bench: `%s` ended with %d" % (" ".join(args), status))
    return (time.perf_counter() - t) * 1000


def changes(path, n):
    """Median ms of a set, an unset, an apply of 100 sets and cp then sync of
    the copy, over ROUNDS interleaved rounds, and the peak KiB of the set,
    the unset and the apply."""
    copy = path + ".copy"
    middle = "chiave_%d" % (n // 2)
    removed = "chiave_%d" % (n // 3)
    spread = ["chiave_%d" % (i * (n // 100) + n // 200) for i in range(100)]
    script = lambda r: "".join("set\n%s\nnuovo_%d\n" % (name, r) for name in spread)
    times = collections.defaultdict(list)
    peaks = collections.Counter()
    for r in range(ROUNDS):
        times["copy"].append(timed(["cp", path, copy]) + timed(["sync", copy]))
        os.remove(copy)
        times["set"].append(timed([COMMAND, "set", path, middle, "nuovo_%d" % r]))
        times["unset"].append(timed([COMMAND, "unset", path, removed]))
        times["apply"].append(applied([COMMAND, "apply", path], script(r)))
        # Back as it was, for the next round: an append.
        timed([COMMAND, "put", path, removed, "v"])
    peaks["set"] = peak([COMMAND, "set", path, middle, "nuovo"])
    peaks["unset"] = peak([COMMAND, "unset", path, removed])
    with tempfile.NamedTemporaryFile(mode="w", suffix=".txt") as steps:
        steps.write(script(ROUNDS))
        steps.flush()
        with tempfile.NamedTemporaryFile(mode="r", suffix=".txt") as out:
            timed(["sh", "-c", "exec %s -f %%M -o %s %s apply %s < %s" % (GNU_TIME, out.name, COMMAND, path,
                                                                        steps.name)])
            peaks["apply"] = int(out.read().split()[-1])
    timed([COMMAND, "put", path, removed, "v"])
    return ({k: statistics.median(v) for k, v in times.items()}, peaks)


def listing(path):
    """Median ms of list and list --all over ROUNDS interleaved rounds, and
    the peak KiB of each."""
    times = collections.defaultdict(list)
    for _ in range(ROUNDS):
        times["list"].append(timed([COMMAND, "list", path]))
        times["all"].append(timed([COMMAND, "list", "--all", path]))
    return ({k: statistics.median(v) for k, v in times.items()},
            {"list": peak([COMMAND, "list", path]), "all": peak([COMMAND, "list", "--all", path])})


def syscalls(args, path=None):
    """The calls that strace -c counts for a command, by name; with path,
    only those on that file (strace -P)."""
    with tempfile.NamedTemporaryFile(suffix=".txt") as summary:
        trace = ["strace", "-f", "-c", "-o", summary.name] + (["-P", path] if path else [])
        subprocess.run(trace + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        counts = collections.Counter()
        for name, calls in bench.strace_counts(summary.name)[0].items():
            # fstat by the name the C library calls it by here.
            counts[{"newfstatat": "fstat", "fstat64": "fstat", "statx": "fstat"}.get(name, name)] += calls
    return counts


def main():
    quick = "--quick" in sys.argv[1:]
    if shutil.which("strace") is None or not os.path.exists(GNU_TIME):
        sys.exit("bench: needs strace and GNU time (apt-get install strace time)")
    bench.build(("filestesto_comando", "store_lookup", "store_bench"))
    os.makedirs(bench.RESULTS, exist_ok=True)
    os.makedirs(bench.STORES, exist_ok=True)
    rows = []
    changed = []
    listed = []
    for n in ([10000] if quick else [100000, 2000000]):
        for ends in ("lf", "crlf"):
            path = os.path.join(bench.STORES, "command-%d-%s.txt" % (n, ends))
            bench.say("a store of %d entries, %s" % (n, ends.upper()))
            bench.run(bench.BENCH, "genera", path, str(n), *(["crlf"] if ends == "crlf" else []))
            name = "chiave_%d" % (n - 1)
            expected = subprocess.run([bench.LOOKUP, path, name], capture_output=True, check=True).stdout
            got = subprocess.run([COMMAND, "get", path, name], capture_output=True, check=True).stdout
            if got != expected:
                sys.exit("bench: filestesto get printed %r, store_lookup %r" % (got, expected))
            command, lookup, grep = interleaved([[COMMAND, "get", path, name], [bench.LOOKUP, path, name],
                                                 ["grep", "-F", "-x", "-m1", "-A1", name, path]])
            rows.append((n, ends, os.path.getsize(path), command, lookup, grep))
            if ends == "lf":
                listed.append((n, os.path.getsize(path)) + listing(path))
                changed.append((n, os.path.getsize(path)) + changes(path, n))
            os.remove(path)

    with open(os.path.join(bench.RESULTS, "command.csv"), "w") as f:
        f.write("entries,line_ends,bytes,filestesto_get_ms,store_lookup_ms,grep_ms,get_over_lookup,"
                "get_over_grep\n")
        for n, ends, size, command, lookup, grep in rows:
            f.write("%d,%s,%d,%.3f,%.3f,%.3f,%.3f,%.3f\n" % (n, ends, size, command, lookup, grep,
                                                          command / lookup, command / grep))
    print("The last name's lookup as a whole process (ms, median of %d interleaved rounds):" % ROUNDS)
    print()
    print("| entries | line ends | MB | filestesto get | store_lookup | grep -F -x -m1 -A1 | get / store_lookup "
          "| get / grep |")
    print("|---|---|---|---|---|---|---|---|")
    for n, ends, size, command, lookup, grep in rows:
        print("| %d | %s | %.1f | %.2f | %.2f | %.2f | %.3f | %.3f |" % (
            n, ends.upper().replace("CRLF", "CR LF"), size / 1e6, command, lookup, grep, command / lookup,
            command / grep))

    with open(os.path.join(bench.RESULTS, "change.csv"), "w") as f:
        f.write("entries,bytes,set_ms,unset_ms,apply_100_sets_ms,cp_and_sync_ms,set_over_copy,unset_over_copy,"
                "apply_over_set,set_peak_kib,unset_peak_kib,apply_peak_kib\n")
        for n, size, times, peaks in changed:
            f.write("%d,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%d,%d,%d\n" % (
                n, size, times["set"], times["unset"], times["apply"], times["copy"], times["set"] / times["copy"],
                times["unset"] / times["copy"], times["apply"] / times["set"], peaks["set"], peaks["unset"],
                peaks["apply"]))
    print()
    print("A change of a name in the middle of the store, against cp of the store and sync of the copy (ms, median "
          "of %d interleaved rounds; peak resident memory):" % ROUNDS)
    print()
    print("| entries | MB | set | unset | cp + sync | set / copy | unset / copy | set's peak | unset's peak |")
    print("|---|---|---|---|---|---|---|---|---|")
    for n, size, times, peaks in changed:
        print("| %d | %.1f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f MB | %.1f MB |" % (
            n, size / 1e6, times["set"], times["unset"], times["copy"], times["set"] / times["copy"],
            times["unset"] / times["copy"], peaks["set"] / 1024, peaks["unset"] / 1024))
    print()
    print("100 sets of names spread over the store in one apply, against the one set above (ms, median of %d "
          "interleaved rounds; peak resident memory):" % ROUNDS)
    print()
    print("| entries | MB | apply of 100 sets | set | apply / set | apply's peak |")
    print("|---|---|---|---|---|---|")
    for n, size, times, peaks in changed:
        print("| %d | %.1f | %.2f | %.2f | %.2f | %.1f MB |" % (
            n, size / 1e6, times["apply"], times["set"], times["apply"] / times["set"], peaks["apply"] / 1024))

    with open(os.path.join(bench.RESULTS, "list.csv"), "w") as f:
        f.write("entries,bytes,list_ms,list_all_ms,list_over_all,list_peak_kib,list_all_peak_kib\n")
        for n, size, times, peaks in listed:
            f.write("%d,%d,%.3f,%.3f,%.3f,%d,%d\n" % (n, size, times["list"], times["all"],
                                                    times["list"] / times["all"], peaks["list"], peaks["all"]))
    print()
    print("list next to list --all, their output to /dev/null (ms, median of %d interleaved rounds; peak resident "
          "memory):" % ROUNDS)
    print()
    print("| entries | MB | list | list --all | list / list --all | list's peak | list --all's peak |")
    print("|---|---|---|---|---|---|---|")
    for n, size, times, peaks in listed:
        print("| %d | %.1f | %.2f | %.2f | %.2f | %.1f MB | %.1f MB |" % (
            n, size / 1e6, times["list"], times["all"], times["list"] / times["all"], peaks["list"] / 1024,
            peaks["all"] / 1024))

    bench.say("the system calls of filestesto put (strace -c), after a set")
    folder = tempfile.mkdtemp()
    try:
        store = os.path.join(folder, "s.txt")
        with open(store, "w") as f:
            f.write("anno\n2009\n")
        # A new file renamed over the store: the put must tell it costs no call.
        subprocess.run([COMMAND, "set", store, "anno", "2010"], check=True)
        put = [COMMAND, "put", store, "nome", "valore"]
        on_file = syscalls(put, store)
        everything = syscalls(put)
        others = everything - on_file
        # Refused before any file is touched: the process's start and end,
        # and the write of its message.
        start = syscalls([COMMAND, "put", store, "a\nb", "v"])
        start["write"] -= 1
        start += collections.Counter()  # drops the calls counted 0
    finally:
        shutil.rmtree(folder)
    print()
    print("System calls of `filestesto put`: %d on the store file (%s), %d others; a put refused before it "
          "touches a file makes %d, less its message's write." % (
              sum(on_file.values()), ", ".join("%s %d" % c for c in sorted(on_file.items())),
              sum(others.values()), sum(start.values())))
    append = collections.Counter({"openat": 1, "flock": 1, "fstat": 1, "pread64": 1, "write": 1, "close": 1})
    if on_file != append:
        sys.exit("bench: the put's calls on the store file are not the library's append: %s" % dict(on_file))
    if others != start:
        sys.exit("bench: the put makes calls beyond the process's start: %s against %s" % (
            dict(others), dict(start)))
    print("They are the library's append's six, and the start's own: nothing more.")


if __name__ == "__main__":
    main()
