#!/usr/bin/env python3
"""Fails when a function of the store's wide ways (via_*.cpp, compiled with
CXX at -O2, -O3 and -Os for x86-64) leaves the vector registers' upper
halves dirty: each return after a 32- or 64-byte register was used must
come after a vzeroupper, or every later SSE instruction of the process
that is not VEX-encoded pays (GCC leaves it out at -Os unless told).
Each way must use those registers, so that a way left out of the build
fails the check rather than passing it unseen.

    vzeroupper.py CXX [FLAG...]
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

WIDE = re.compile(r"%[yz]mm\d")


def faults(listing):
    """The functions whose returns may leave dirty upper halves, and the
    number of functions that use wide registers."""
    wrong, wide, function, dirty, used = [], 0, None, False, False
    for line in listing.splitlines():
        heading = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if heading:
            wide += used
            function, dirty, used = heading.group(1), False, False
            continue
        if WIDE.search(line):
            dirty = used = True
        if "vzeroupper" in line:
            dirty = False
        if re.search(r"\bret[lq]?\b", line) and dirty:
            wrong.append(function)
    return sorted(set(wrong)), wide + used


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    compiler, flags = sys.argv[1], sys.argv[2:]
    status = 0
    with tempfile.TemporaryDirectory() as folder:
        for level in ("-O2", "-O3", "-Os"):
            for unit in sorted(glob.glob("src/via_*.cpp")):
                obj = os.path.join(folder, "way.o")
                subprocess.run([compiler, "-std=c++17", level, "-DNDEBUG", "-Isrc", *flags, "-c", unit, "-o", obj],
                               check=True)
                listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", obj], check=True,
                                         capture_output=True, text=True).stdout
                wrong, wide = faults(listing)
                expected = os.path.basename(unit) in ("via_32.cpp", "via_64.cpp")
                if wrong:
                    print("%s %s %s: returns with dirty upper halves: %s" % (compiler, level, unit, ", ".join(wrong)),
                          file=sys.stderr)
                    status = 1
                elif expected and wide == 0:
                    print("%s %s %s: uses no 32- or 64-byte register" % (compiler, level, unit), file=sys.stderr)
                    status = 1
    if status == 0:
        print("every wide way ends with vzeroupper, with %s" % compiler)
    sys.exit(status)


main()
