#!/usr/bin/env python3
"""Runs kovctl as a case file says and compares what it printed and its exit
code with the expected ones in the same file.

usage: run_kovctl.py [--update] CASE -- KOVCTL_COMMAND...

A case file has an "args:" line (split as a shell would), optionally
"env: NAME=VALUE" lines (added to kovctl's environment), "stdin: closed"
(kovctl starts with no standard input at all) and "stdout: PATH" (its
standard output goes to PATH and is not compared), then sections that start
with a line of their own:
    --- stdin       what kovctl reads from standard input (optional)
    --- stdout      what it must print on standard output
    --- stderr      what it must print on standard error
    --- exit N      its exit code
Line ends are compared without carriage returns (Windows consoles add them).
Bytes that are not UTF-8 pass through the case file unchanged.
--update writes the actual output into the case file instead.
"""
import difflib
import os
import shlex
import subprocess
import sys

SECTIONS = ("stdin", "stdout", "stderr")


def parse(text):
    lines = text.splitlines(keepends=True)
    if not lines or not lines[0].startswith("args:"):
        raise SystemExit("case file must start with 'args:'")
    case = {"args": shlex.split(lines[0][len("args:"):]), "exit": None, "env": {},
            "stdin closed": False, "stdout to": None}
    current = None
    for line in lines[1:]:
        if current is None and line.startswith("env:"):
            name, value = line[len("env:"):].strip().split("=", 1)
            case["env"][name] = value
        elif current is None and line.strip() == "stdin: closed":
            case["stdin closed"] = True
        elif current is None and line.startswith("stdout:"):
            case["stdout to"] = line[len("stdout:"):].strip()
        elif line.startswith("--- "):
            word = line[4:].strip()
            if word.startswith("exit"):
                case["exit"] = int(word.split()[1])
                current = None
                continue
            if word not in SECTIONS:
                raise SystemExit(f"unknown section {line!r}")
            current = word
            case[current] = ""
        elif current is not None:
            case[current] += line
    return case


def render(head, stdin, stdout, stderr, code):
    out = head
    if stdin is not None:
        out += "--- stdin\n" + stdin
    return out + "--- stdout\n" + stdout + "--- stderr\n" + stderr + f"--- exit {code}\n"


def main():
    argv = sys.argv[1:]
    update = argv and argv[0] == "--update"
    if update:
        argv = argv[1:]
    split = argv.index("--")
    case_file, command = argv[0], argv[split + 1:]
    with open(case_file, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    case = parse(text)
    env = dict(os.environ, **case["env"])
    run = {"capture_output": True, "timeout": 120, "env": env}
    if case["stdin closed"]:
        run["preexec_fn"] = lambda: os.close(0)
    else:
        run["input"] = case.get("stdin", "").encode(errors="surrogateescape")
    if case["stdout to"] is not None:
        del run["capture_output"]
        run["stdout"] = open(case["stdout to"], "wb")
        run["stderr"] = subprocess.PIPE
    result = subprocess.run(command + case["args"], **run)
    stdout = (result.stdout or b"").decode().replace("\r\n", "\n")
    stderr = result.stderr.decode().replace("\r\n", "\n")
    if update:
        with open(case_file, "w", encoding="utf-8", errors="surrogateescape") as f:
            head = "".join(line for line in text.splitlines(keepends=True)
                           if line.startswith(("args:", "env:", "stdin:", "stdout:")))
            f.write(render(head, case.get("stdin"), stdout, stderr, result.returncode))
        return 0
    failed = False
    for name, actual in (("stdout", stdout), ("stderr", stderr)):
        expected = case.get(name, "")
        if actual != expected:
            failed = True
            sys.stdout.writelines(difflib.unified_diff(
                expected.splitlines(keepends=True), actual.splitlines(keepends=True),
                f"expected {name}", f"actual {name}"))
    if result.returncode != case["exit"]:
        failed = True
        print(f"exit code {result.returncode}, expected {case['exit']}")
    if failed:
        return 1
    print(f"{case_file}: output and exit code as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
