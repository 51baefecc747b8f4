#!/usr/bin/env python3
"""Runs kovctl as a case file says and compares what it printed and its exit
code with the expected ones in the same file.

usage: run_kovctl.py [--update] CASE -- KOVCTL_COMMAND...

A case file has an "args:" line (split as a shell would), then sections
that start with a line of their own. A case of several "args:" lines runs
kovctl once for each, in order, in a directory of its own (made empty for
the case), each with the same standard input; its output is each run's,
after a line "$ kovctl ARGS", and each run's exit code after it as
"[exit N]"; the exit section holds the last one's. "env: NAME=VALUE" lines
after the args lines set the environment of every run. A case of one run
may also say "stdin: closed" (kovctl starts with no standard input at all)
or "stdout: PATH" (its standard output goes to PATH and is not compared).
Bytes that are not UTF-8 pass through the case file unchanged. Sections:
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
import tempfile

SECTIONS = ("stdin", "stdout", "stderr")


def parse(text):
    lines = text.splitlines(keepends=True)
    if not lines or not lines[0].startswith("args:"):
        raise SystemExit("case file must start with 'args:'")
    runs, env, head = [], {}, []
    while lines and lines[0].startswith(("args:", "env:", "stdin:", "stdout:")):
        line = lines.pop(0)
        if line.startswith("env:"):
            key, _, value = line[len("env:"):].strip().partition("=")
            env[key] = value
        elif line.startswith(("stdin:", "stdout:")):
            head.append(line)
        else:
            runs.append(line)
    case = {"args": shlex.split(runs[0][len("args:"):]), "runs": runs, "env": env,
            "exit": None, "head": head,
            "stdin closed": any(line.strip() == "stdin: closed" for line in head),
            "stdout to": next((line[len("stdout:"):].strip() for line in head
                               if line.startswith("stdout:")), None)}
    current = None
    for line in lines:
        if line.startswith("--- "):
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


def render(args_lines, env, head, stdin, stdout, stderr, code):
    out = "".join(args_lines) + "".join(f"env: {k}={v}\n" for k, v in env.items())
    out += "".join(head)
    if stdin is not None:
        out += "--- stdin\n" + stdin
    return out + "--- stdout\n" + stdout + "--- stderr\n" + stderr + f"--- exit {code}\n"


def run_captured(args, stdout=subprocess.PIPE, **run):
    """subprocess.run with both outputs captured, standard error through a
    file: under wine, an owner that a run starts keeps the host's standard
    error it was started with (wine's own debugging stream), so a pipe there
    would stay open until the owner ends."""
    with tempfile.TemporaryFile() as err:
        result = subprocess.run(args, stdout=stdout, stderr=err, **run)
        err.seek(0)
        result.stderr = err.read()
    return result


def text_of(output):
    return (output or b"").decode().replace("\r\n", "\n")


def run_one(command, case, stdin, environment):
    sessions = sessions_named(case["args"])
    if sessions:
        # As for several runs: the owner it starts ends with the case.
        with tempfile.TemporaryDirectory() as runtime:
            environment = dict(environment, XDG_RUNTIME_DIR=runtime)
            try:
                return run_alone(command, case, stdin, environment)
            finally:
                for session in sessions:
                    run_captured(command + ["--session", session, "owner", "end"],
                                 timeout=60, env=environment)
    return run_alone(command, case, stdin, environment)


def run_alone(command, case, stdin, environment):
    run = {"timeout": 120, "env": environment}
    if case["stdin closed"]:
        run["preexec_fn"] = lambda: os.close(0)
    else:
        run["input"] = stdin
    if case["stdout to"] is not None:
        run["stdout"] = open(case["stdout to"], "wb")
    result = run_captured(command + case["args"], **run)
    return text_of(result.stdout), text_of(result.stderr), result.returncode


def sessions_named(words):
    """The session files a command line names, in any of the option's forms
    (the owners they start end with the case)."""
    named = []
    for n, word in enumerate(words):
        if word == "--":
            break
        if word in ("--session", "--new-session", "-s") and n + 1 < len(words):
            named.append(words[n + 1])
        elif word.startswith(("--session=", "--new-session=")):
            named.append(word.partition("=")[2])
    return named


def run_several(command, runs, stdin, environment):
    """Runs kovctl once per args line in a fresh directory; returns the
    joined output and the last exit code. The sessions' owners run with a
    folder of their own for their sockets and end with the case."""
    stdout, stderr, code = "", "", None
    with tempfile.TemporaryDirectory() as where, tempfile.TemporaryDirectory() as runtime:
        environment = dict(environment, XDG_RUNTIME_DIR=runtime)
        sessions = []
        try:
            for line in runs:
                args = line[len("args:"):].strip()
                words = shlex.split(args)
                sessions += [s for s in sessions_named(words) if s not in sessions]
                result = run_captured(command + words, input=stdin, timeout=120, cwd=where,
                                      env=environment)
                code = result.returncode
                stdout += f"$ kovctl {args}\n{text_of(result.stdout)}[exit {code}]\n"
                stderr += f"$ kovctl {args}\n{text_of(result.stderr)}"
        finally:
            for session in sessions:
                run_captured(command + ["--session", session, "owner", "end"], timeout=60,
                             cwd=where, env=environment)
    return stdout, stderr, code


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
    stdin = case.get("stdin", "").encode(errors="surrogateescape")
    environment = dict(os.environ, **case["env"])
    if len(case["runs"]) == 1:
        stdout, stderr, code = run_one(command, case, stdin, environment)
    else:
        stdout, stderr, code = run_several(command, case["runs"], stdin, environment)
    if update:
        with open(case_file, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(render(case["runs"], case["env"], case["head"], case.get("stdin"), stdout,
                           stderr, code))
        return 0
    failed = False
    for name, actual in (("stdout", stdout), ("stderr", stderr)):
        expected = case.get(name, "")
        if actual != expected:
            failed = True
            sys.stdout.writelines(difflib.unified_diff(
                expected.splitlines(keepends=True), actual.splitlines(keepends=True),
                f"expected {name}", f"actual {name}"))
    if code != case["exit"]:
        failed = True
        print(f"exit code {code}, expected {case['exit']}")
    if failed:
        return 1
    print(f"{case_file}: output and exit code as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
