"""The stores the benchmark looks up in: the demonstration's file, stores of
chiave_<i> entries, and their copies with CR LF line ends."""
import os
import shutil
import subprocess
import tempfile

from running import BENCH, DEMO_PROGRAM, STORES, run


def demo_bytes():
    """The demonstration's store, as the demonstration writes it (into a
    file named h:\\prova.txt where it runs, outside Windows)."""
    folder = tempfile.mkdtemp(prefix="filesTesto-bench-demo-")
    try:
        run(DEMO_PROGRAM, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(os.path.join(folder, "h:\\prova.txt"), "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(folder)


def crlf_path(path):
    return path[:-len(".txt")] + "-crlf.txt"


def demo_crlf(demo):
    """The demonstration's file, its bytes `demo`, with CR LF line ends, as
    the Windows build writes it; its path."""
    path = crlf_path(os.path.join(STORES, "demo.txt"))
    with open(path, "wb") as f:
        f.write(demo.replace(b"\n", b"\r\n"))
    return path


def make_stores(sizes):
    """Returns [(entries, path, [(position, name)])], and for each size the
    same store with CR LF line ends, with its last name only."""
    os.makedirs(STORES, exist_ok=True)
    stores = []
    demo = os.path.join(STORES, "demo.txt")
    demo_store = demo_bytes()
    with open(demo, "wb") as f:
        f.write(demo_store)
    stores.append((4, demo, [("first", "anno"), ("middle", "mese"), ("last", "nominativo")]))
    for n in sizes:
        path = os.path.join(STORES, "store-%d.txt" % n)
        run(BENCH, "genera", path, str(n))
        stores.append((n, path, [("first", "chiave_0"), ("middle", "chiave_%d" % (n // 2)),
                                 ("last", "chiave_%d" % (n - 1))]))
    crlf = [(4, demo_crlf(demo_store), [("last", "nominativo")])]
    for n, path, names in stores[1:]:
        run(BENCH, "genera", crlf_path(path), str(n), "crlf")
        crlf.append((n, crlf_path(path), [("last", names[-1][1])]))
    return stores, crlf
