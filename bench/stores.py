"""The stores the benchmark looks up in: the demonstration's file, stores of
chiave_<i> entries, and their copies with CR LF line ends."""
import os

from running import BENCH, STORES, run

DEMO = b"anno\n2009\nmese\n1\npi_greco\n3.140000\nnominativo\nbrondilo morvek\n"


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
