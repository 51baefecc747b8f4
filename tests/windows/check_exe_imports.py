#!/usr/bin/env python3
"""Checks a built program's import table: the DLLs it imports and, where
given, exactly the entries it takes from each (a program that runs on
Windows XP imports nothing XP lacks).

  check_exe_imports.py EXE [--imports DLL[=ENTRY,ENTRY,...]]...
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_dll import PeFile, check_imports  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe")
    parser.add_argument("--imports", action="append", default=[])
    args = parser.parse_args()
    failures = []

    def fail(message):
        failures.append(message)
        print("%s: %s" % (args.exe, message))

    pe = PeFile(args.exe)
    if pe.machine != 0x14C:
        fail("machine 0x%x, expected i386 (0x14c)" % pe.machine)
    expected = {}
    for spec in args.imports:
        dll, _, entries = spec.partition("=")
        expected[dll] = entries.split(",") if entries else None
    check_imports(pe, expected, fail)
    print("%s: imports from %s: %s" % (
        args.exe, ", ".join(d for d, _ in pe.imports()),
        "%d difference(s)" % len(failures) if failures else "as expected"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
