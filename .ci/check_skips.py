#!/usr/bin/env python3
"""Fails when a test did not run in a CI step and the allow-list does not
say why it may not run there.

    check_skips.py WHERE LOG     checks the output of ctest, or of a
                                 GoogleTest program, saved in LOG
    check_skips.py WHERE --left-out
                                 prints a ctest -E expression of the tests
                                 that the allow-list leaves out at WHERE
                                 (entries marked "left out"), or nothing

The allow-list, .ci/allowed-skips, has one entry a line: where (a CI step,
several with commas, or * for every step), a test name (a glob), and why,
which must be given.
"""
import fnmatch
import os
import re
import sys

ALLOWED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed-skips")


def entries(where):
    found = []
    with open(ALLOWED) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 2)
            if len(parts) < 3:
                sys.exit("%s:%d: an entry needs where, a test and why" % (ALLOWED, number))
            step, test, why = parts
            if where in step.split(",") or step == "*":
                found.append((test, why))
    return found


def not_run(log):
    """The tests that a ctest or GoogleTest output says did not run."""
    names = []
    # A parameterised test's name may be followed by its parameter.
    ctest = re.compile(r"^\s*\d+ - (\S+)(?:\s+# GetParam\(\) = .*)? \((Skipped|Not Run|Disabled)\)\s*$")
    gtest = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$")
    with open(log, errors="replace") as f:
        for line in f:
            match = ctest.match(line) or gtest.match(line.rstrip("\n"))
            if match:
                names.append(match.group(1))
    return sorted(set(names))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    where, log = sys.argv[1], sys.argv[2]
    allowed = entries(where)
    if log == "--left-out":
        # fnmatch's expression is (?s:...)\Z; ctest's are CMake's, which
        # know ^, $, ., *, \ and groups.
        patterns = [fnmatch.translate(test)[len("(?s:"):-len(")\\Z")] for test, why in allowed
                    if why.startswith("left out")]
        print("|".join("^%s$" % p for p in patterns))
        return
    unexplained = [name for name in not_run(log) if not any(fnmatch.fnmatchcase(name, t) for t, _ in allowed)]
    for name in unexplained:
        print("check_skips: %s did not run at %s, and .ci/allowed-skips does not say why it may not" % (name, where),
              file=sys.stderr)
    if unexplained:
        sys.exit(1)


if __name__ == "__main__":
    main()
