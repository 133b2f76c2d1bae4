#!/usr/bin/env python3
"""Fails when a construct of GCC's and Clang's (an __attribute__, a
__builtin_, a vector type) in the store's or the command's sources is not
inside a preprocessor branch that only GCC and Clang take: one whose
condition asks for __GNUC__, or for a macro defined only in such a branch
(FILESTESTO_VETTORI and the like). A compiler without them (MSVC) must
build every unit with the plain loop.

    gcc_only.py FILE...
"""
import re
import sys

CONSTRUCT = re.compile(r"__attribute__|__builtin_|vector_size|__typeof__|__asm__|__extension__")
DIRECTIVE = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif|define)\b(.*)$")


def guarded(condition, guards):
    """Whether a branch taken when `condition` holds is taken only by GCC
    and Clang: it asks for a guard, not for its absence."""
    for guard in guards:
        for match in re.finditer(r"(!\s*(defined\s*\(?\s*)?)?\b%s\b" % re.escape(guard), condition):
            if not match.group(1):
                return True
    return False


def check(path, guards):
    faults = []
    # One frame an open #if: its condition where the branch taken is the
    # condition's own, None in an #else or an #ifndef.
    frames = []
    with open(path, errors="replace") as f:
        lines = f.read().replace("\\\n", " ").split("\n")
    for number, line in enumerate(lines, 1):
        directive = DIRECTIVE.match(line)
        if directive:
            word, rest = directive.group(1), directive.group(2).split("//")[0]
            if word in ("if", "ifdef"):
                frames.append(rest)
            elif word == "ifndef":
                frames.append(None)
            elif word == "elif":
                frames[-1] = rest
            elif word == "else":
                frames[-1] = None
            elif word == "endif":
                frames.pop()
            elif word == "define":
                name = rest.split()[0] if rest.split() else ""
                if name.startswith("FILESTESTO_VETTORI"):
                    if any(c is not None and guarded(c, guards) for c in frames):
                        guards.add(name)
                    else:
                        faults.append("%s:%d: %s is defined outside a branch of GCC's" % (path, number, name))
            if word != "define" or not CONSTRUCT.search(line):
                continue
        if CONSTRUCT.search(line.split("//")[0]) and not any(c is not None and guarded(c, guards) for c in frames):
            faults.append("%s:%d: GCC's construct outside a branch that only GCC and Clang take: %s"
                          % (path, number, line.strip()))
    return faults


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    # The guards that the files define, wherever they are defined (vie.h's
    # are used in each way's file): a first pass finds them all.
    guards = {"__GNUC__", "__clang__"}
    for path in sys.argv[1:]:
        check(path, guards)
    faults = []
    for path in sys.argv[1:]:
        faults += check(path, guards)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(1)


if __name__ == "__main__":
    main()
