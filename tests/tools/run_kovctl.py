#!/usr/bin/env python3
"""Runs kovctl as a case file says and compares what it printed and its exit
code with the expected ones in the same file.

usage: run_kovctl.py [--update] CASE -- KOVCTL_COMMAND...

A case file has an "args:" line (split as a shell would), optionally
"env: NAME=VALUE" lines (added to kovctl's environment), then sections
that start with a line of their own:
    --- stdin       what kovctl reads from standard input (optional)
    --- stdout      what it must print on standard output
    --- stderr      what it must print on standard error
    --- exit N      its exit code
Line ends are compared without carriage returns (Windows consoles add them).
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
    case = {"args": shlex.split(lines[0][len("args:"):]), "exit": None, "env": {}}
    current = None
    for line in lines[1:]:
        if current is None and line.startswith("env:"):
            name, value = line[len("env:"):].strip().split("=", 1)
            case["env"][name] = value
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
    with open(case_file, encoding="utf-8") as f:
        text = f.read()
    case = parse(text)
    env = dict(os.environ, **case["env"])
    result = subprocess.run(command + case["args"], input=case.get("stdin", "").encode(),
                            capture_output=True, timeout=120, env=env)
    stdout = result.stdout.decode().replace("\r\n", "\n")
    stderr = result.stderr.decode().replace("\r\n", "\n")
    if update:
        with open(case_file, "w", encoding="utf-8") as f:
            head = "".join(line for line in text.splitlines(keepends=True)
                           if line.startswith(("args:", "env:")))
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
