#!/usr/bin/env python3
"""Runs the guides' commands as written, as a newcomer following them.

Usage: run_guides.py SOURCE_DIR WORK_DIR

Every block of commands (four spaces in) that follows a line
`<!-- guide-test -->` in README.md and docs/*.md is one step. A guide's
steps run in order in one bash session, from the checkout's root, with
`set -e`: a step may use what an earlier one made, as a reader's shell
would. HOME is WORK_DIR/home, shared by every guide, so `~/kov` and the
like are made there and nowhere else. The application guide runs first
(it installs ~/kov and ~/kov-win32, which the others use). Output goes to
WORK_DIR/<guide>.log (under wine a pipe would be kept open); a failure
prints its end.
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

MARKER = "<!-- guide-test -->"
ORDER = ["docs/application-guide.md", "README.md", "docs/python.md", "docs/dotnet.md"]


def blocks(text):
    """The command blocks after each marker, dedented."""
    lines = text.splitlines()
    found = []
    for i, line in enumerate(lines):
        if line.strip() != MARKER:
            continue
        j = i + 1
        while j < len(lines) and not lines[j].strip():
            j += 1
        indent = len(lines[j]) - len(lines[j].lstrip(" ")) if j < len(lines) else 0
        if indent < 4:
            raise SystemExit(f"{MARKER} on line {i + 1} is not followed by commands")
        block = []
        while j < len(lines) and (not lines[j].strip() or lines[j].startswith(" " * indent)):
            block.append(lines[j][indent:])
            j += 1
        found.append("\n".join(block).rstrip() + "\n")
    return found


def main():
    source, work = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    home = work / "home"
    home.mkdir(parents=True)
    guides = sorted(Path(p).relative_to(source).as_posix()
                    for p in [source / "README.md", *(source / "docs").glob("*.md")]
                    if MARKER in Path(p).read_text(encoding="utf-8"))
    guides.sort(key=lambda g: ORDER.index(g) if g in ORDER else len(ORDER))
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LD_LIBRARY_PATH", "PYTHONPATH", "KOV_LIBRARY_PATH",
                                "ULVEX_SIM_CONFIG", "PKG_CONFIG_PATH", "CMAKE_PREFIX_PATH")}
    environment["HOME"] = str(home)
    for guide in guides:
        steps = blocks((source / guide).read_text(encoding="utf-8"))
        script = "set -euo pipefail -x\ncd " + str(source) + "\n" + "".join(steps)
        log = work / (guide.replace("/", "_") + ".log")
        with open(log, "w") as out:
            result = subprocess.run(["bash", "-c", script], env=environment, stdout=out,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if result.returncode != 0:
            tail = log.read_text(errors="replace").splitlines()[-40:]
            sys.exit(f"FAIL: a command of {guide} as written (log {log}):\n" + "\n".join(tail))
        print(f"passed: {guide}, {len(steps)} blocks of commands as written")


if __name__ == "__main__":
    main()
