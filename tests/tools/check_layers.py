#!/usr/bin/env python3
"""kovctl's parts lean only on those below them: an include never runs back
up (table < results < commands < frontends < serve), never climbs out of a
folder with "..", and only main.cpp, which puts the tool together, sees
every part. Prints each include that breaks the order.

    check_layers.py TOOL_FOLDER
"""
import re
import sys
from pathlib import Path

LAYERS = ["table", "results", "commands", "frontends", "serve"]
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def main(folder):
    root = Path(folder)
    faults = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or source.name == "main.cpp":
            continue
        part = source.relative_to(root).parts[0]
        if part not in LAYERS:
            continue
        for name in INCLUDE.findall(source.read_text(encoding="utf-8")):
            if ".." in Path(name).parts:
                faults.append(f"{source.relative_to(root)}: includes {name} through ..")
                continue
            target = Path(name).parts[0]
            if target in LAYERS and LAYERS.index(target) > LAYERS.index(part):
                faults.append(f"{source.relative_to(root)}: {part} includes {name}, a part above it")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
