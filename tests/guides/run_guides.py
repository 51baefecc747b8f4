#!/usr/bin/env python3
"""Runs the guides' commands as written, as a newcomer following them.

Usage: run_guides.py SOURCE_DIR WORK_DIR

Every block of commands (four spaces in) that follows a line
`<!-- guide-test -->` in README.md and docs/*.md is one step. A block after
`<!-- guide-test: transcript -->` is a session as the guide shows it: a
`$ COMMAND` line (with its here-document, if it has one), then what the
command prints, which must be exactly that; it runs with the install's
~/kov/bin first on PATH, as for a reader who installed it. A ```python
block after `<!-- guide-test: against kovctl serve -->` runs against the
install's `kovctl serve --port 0`, with the address and token it printed in
place of the guide's 8080 and "4f0c9d..."; each `print(...)  # VALUE` line
must print VALUE. A guide's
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
import time
from pathlib import Path

MARKER = "<!-- guide-test -->"
TRANSCRIPT = "<!-- guide-test: transcript -->"
AGAINST_SERVE = "<!-- guide-test: against kovctl serve -->"
SERVE_ADDRESS = re.compile(r"open http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)")
ORDER = ["docs/application-guide.md", "README.md", "docs/python.md", "docs/dotnet.md"]


def blocks(text, marker=MARKER):
    """The command blocks after each marker, dedented."""
    lines = text.splitlines()
    found = []
    for i, line in enumerate(lines):
        if line.strip() != marker:
            continue
        j = i + 1
        while j < len(lines) and not lines[j].strip():
            j += 1
        indent = len(lines[j]) - len(lines[j].lstrip(" ")) if j < len(lines) else 0
        if indent < 4:
            raise SystemExit(f"{marker} on line {i + 1} is not followed by commands")
        block = []
        while j < len(lines) and (not lines[j].strip() or lines[j].startswith(" " * indent)):
            block.append(lines[j][indent:])
            j += 1
        found.append("\n".join(block).rstrip() + "\n")
    return found


def transcript(block):
    """(command with its here-document, expected output) of a session block."""
    lines = block.splitlines()
    if not lines[0].startswith("$ "):
        raise SystemExit(f"a transcript starts with '$ COMMAND', not {lines[0]!r}")
    command, rest = [lines[0][2:]], lines[1:]
    end = re.search(r"<<-?'?(\w+)'?\s*$", command[0])
    if end:
        stop = rest.index(end.group(1))
        command += rest[:stop + 1]
        rest = rest[stop + 1:]
    return "\n".join(command) + "\n", "".join(line + "\n" for line in rest)


def run_transcripts(guide, text, source, environment):
    environment = {**environment,
                   "PATH": f"{environment['HOME']}/kov/bin{os.pathsep}{environment['PATH']}"}
    sessions = blocks(text, TRANSCRIPT)
    for block in sessions:
        command, expected = transcript(block)
        result = subprocess.run(["bash", "-c", command], cwd=source, env=environment,
                                capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if result.stdout != expected:
            sys.exit(f"FAIL: {guide}: the session of `{command.splitlines()[0]}` prints "
                     f"otherwise than the guide shows (status {result.returncode}):\n"
                     f"{result.stdout}{result.stderr}")
    return len(sessions)


def python_blocks(text, marker):
    """The ```python blocks after each marker."""
    return re.findall(re.escape(marker) + r"\s*```python\n(.*?)```", text, re.S)


def run_against_serve(guide, text, work, environment):
    snippets = python_blocks(text, AGAINST_SERVE)
    for snippet in snippets:
        expected = "".join(m + "\n" for m in re.findall(r"^print\(.*\)\s+# (.*)$", snippet, re.M))
        log = work / "kovctl-serve.log"
        with open(log, "w") as out:
            server = subprocess.Popen([f"{environment['HOME']}/kov/bin/kovctl", "serve", "--port", "0"],
                                      env=environment, stdout=out, stderr=subprocess.STDOUT,
                                      stdin=subprocess.DEVNULL)
        try:
            found = None
            for _ in range(200):  # until it says where it listens (or ends)
                found = SERVE_ADDRESS.search(log.read_text())
                if found or server.poll() is not None:
                    break
                time.sleep(0.05)
            if not found:
                sys.exit(f"FAIL: {guide}: kovctl serve printed no address:\n{log.read_text()}")
            port, token = found.groups()
            program = snippet.replace('"4f0c9d..."', f'"{token}"').replace("8080", port)
            result = subprocess.run(["/usr/bin/python3", "-c", program], env=environment,
                                    capture_output=True, text=True, stdin=subprocess.DEVNULL)
        finally:
            server.terminate()
            server.wait()
        if result.stdout != expected:
            sys.exit(f"FAIL: {guide}: its script against kovctl serve printed\n"
                     f"{result.stdout}{result.stderr}\ninstead of\n{expected}")
    return len(snippets)


def main():
    source, work = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    home = work / "home"
    home.mkdir(parents=True)
    guides = sorted(Path(p).relative_to(source).as_posix()
                    for p in [source / "README.md", *(source / "docs").glob("*.md")]
                    if any(m in Path(p).read_text(encoding="utf-8")
                           for m in (MARKER, TRANSCRIPT, AGAINST_SERVE)))
    guides.sort(key=lambda g: ORDER.index(g) if g in ORDER else len(ORDER))
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LD_LIBRARY_PATH", "PYTHONPATH", "KOV_LIBRARY_PATH",
                                "ULVEX_SIM_CONFIG", "PKG_CONFIG_PATH", "CMAKE_PREFIX_PATH")}
    environment["HOME"] = str(home)
    for guide in guides:
        text = (source / guide).read_text(encoding="utf-8")
        steps = blocks(text)
        script = "set -euo pipefail -x\ncd " + str(source) + "\n" + "".join(steps)
        log = work / (guide.replace("/", "_") + ".log")
        with open(log, "w") as out:
            result = subprocess.run(["bash", "-c", script], env=environment, stdout=out,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if result.returncode != 0:
            tail = log.read_text(errors="replace").splitlines()[-40:]
            sys.exit(f"FAIL: a command of {guide} as written (log {log}):\n" + "\n".join(tail))
        sessions = run_transcripts(guide, text, source, environment)
        sessions += run_against_serve(guide, text, work, environment)
        print(f"passed: {guide}, {len(steps)} blocks of commands and {sessions} sessions "
              f"as written")


if __name__ == "__main__":
    main()
