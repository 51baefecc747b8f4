#!/usr/bin/env python3
"""Runs programs with the trace proxy in front of an SDK and checks what
they did and what the proxy recorded.

  check_proxy.py [--wine] --proxy FILE --sdk FILE --work DIR [--libdir DIR] CHECK ...

  example EXE KOVCTL
                   the example program with and without the proxy: the same
                   output, waveform and simulator trace; the proxy's trace
                   equal to the simulator's, access for access; replayed
                   (kovctl sim replay), the same output changes
  stand-in EXE EXPECTED
                   every export of a stand-in SDK called through the proxy,
                   answers as EXPECTED and as without the proxy; a missing,
                   relative or self-naming SDK path stops the program at start
  threads EXE      four threads on two modules: each access recorded once,
                   each thread's in order
  kill EXE         the same threads killed at random times: whole records
  kovctl KOVCTL    kovctl through the proxy finds the simulator behind it
                   (the proxy of the drivers' entries has no control API)
  tool TOOL CXX EXE EXPECTED
                   make_proxy.py --build makes a proxy for --sdk with the
                   compiler CXX, and it passes the stand-in checks

--proxy is the proxy's library, --sdk the SDK it fronts (by full path);
with --wine the programs are Windows programs run under wine (KOV_WINE),
from a folder that holds the proxy, with the drivers' DLLs found in
--libdir. Exit status 1 with every difference listed.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import time

RECORD = 96
FAILURES = []


def fail(text):
    FAILURES.append(text)
    print("FAIL: " + text)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Runner:
    def __init__(self, args):
        self.wine = args.wine
        self.proxy = os.path.abspath(args.proxy)
        self.sdk = os.path.abspath(args.sdk)
        self.libdir = os.path.abspath(args.libdir) if args.libdir else None
        self.work = os.path.abspath(args.work)

    def folder(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def command(self, exe, arguments, cwd, proxied):
        """(argv, env) to run exe in cwd, through the proxy when proxied."""
        env = dict(os.environ)
        for name in ("KOV_TRACE_SDK", "KOV_TRACE_FILE", "KOV_TRACE_LIMIT", "ULVEX_SIM_CONFIG"):
            env.pop(name, None)
        if not self.wine:
            if proxied:
                env["LD_LIBRARY_PATH"] = os.path.dirname(self.proxy)
                env["KOV_TRACE_SDK"] = self.sdk
            return [exe] + arguments, env
        if self.libdir:
            env["WINEPATH"] = windows_path(self.libdir)
        if proxied:
            # The proxy beside the program, as an engineer places it.
            local = os.path.join(cwd, os.path.basename(exe))
            shutil.copy(exe, local)
            shutil.copy(self.proxy, os.path.join(cwd, "UlvexSDK.dll"))
            exe = local
            env["KOV_TRACE_SDK"] = windows_path(self.sdk)
        return [os.environ.get("KOV_WINE", "wine"), exe] + arguments, env

    def run(self, exe, arguments, cwd, proxied, extra_env=None):
        argv, env = self.command(exe, arguments, cwd, proxied)
        env.update(extra_env or {})
        return subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=240)


def read_proxy_trace(path):
    """(header lines, records, holes, tail): records as dicts; holes: places
    before the last written one that hold no whole record; tail: empty
    places after it."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"# kov trace 2, records of 96 bytes"):
        fail("%s: no proxy trace heading" % path)
        return [], [], 0, 0
    if len(data) % RECORD:
        fail("%s: %d bytes, not whole records" % (path, len(data)))
    header, records, empty = [], [], []
    for index in range(len(data) // RECORD):
        chunk = data[index * RECORD : (index + 1) * RECORD]
        if chunk[0] == 0:
            empty.append(index)
            continue
        if chunk[-1:] != b"\n" or b"\0" in chunk:
            fail("%s: place %d is not a whole record: %r" % (path, index, chunk))
            continue
        line = chunk[:-1].decode("ascii").rstrip(" ")
        if line.startswith("#"):
            header.append(line)
            continue
        fields = line.split()
        try:
            if fields[1] == "L":
                time_us, op, value, seq, thread, answer = fields
                address = None
            else:
                time_us, op, address, value, seq, thread, answer = fields
                address = int(address, 16)
                value = int(value, 16)
            records.append({"time": int(time_us), "op": op, "address": address,
                            "value": int(value) if op == "L" else value, "seq": int(seq),
                            "thread": int(thread), "answer": int(answer, 16), "place": index})
        except (ValueError, IndexError):
            fail("%s: place %d cannot be read: %r" % (path, index, line))
    last = max((r["place"] for r in records), default=len(header) - 1)
    holes = sum(1 for i in empty if i < last)
    return header, records, holes, len(empty) - holes


def ring_capacity(header):
    for line in header:
        if line.startswith("# ring: "):
            return int(line.split()[2])
    fail("no ring size in the heading %s" % header)
    return 0


def read_sim_trace(path):
    """The simulator's trace file: (time, op, address, value) per access."""
    accesses = []
    with open(path, "rb") as f:
        text = f.read().split(b"\0", 1)[0].decode("ascii")
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        fields = line.split("#", 1)[0].split()
        if fields[1] == "L":
            accesses.append((int(fields[0]), "L", None, int(fields[2])))
        else:
            accesses.append((int(fields[0]), fields[1], int(fields[2], 16), int(fields[3], 16)))
    return accesses


def key(record):
    return (record["time"], record["op"], record["address"], record["value"])


def compare_accesses(what, proxy_records, sim_accesses):
    ordered = sorted(proxy_records, key=lambda r: r["seq"])
    if [r["seq"] for r in ordered] != list(range(len(ordered))):
        fail("%s: the sequence numbers are not 0 to %d, each once" % (what, len(ordered) - 1))
    for i, (record, access) in enumerate(zip(ordered, sim_accesses)):
        if key(record) != access:
            fail("%s: access %d: the proxy recorded %s, the simulator %s"
                 % (what, i, key(record), access))
            return
    if len(ordered) != len(sim_accesses):
        fail("%s: the proxy recorded %d accesses, the simulator %d"
             % (what, len(ordered), len(sim_accesses)))
    for record in ordered:
        expected = record["value"] if record["op"] != "W" else None
        if expected is not None and record["answer"] != expected & 0xFFFFFFFF:
            fail("%s: seq %d answers 0x%X, its value is 0x%X"
                 % (what, record["seq"], record["answer"], expected))
            return


def same_files(what, first, second):
    with open(first, "rb") as a, open(second, "rb") as b:
        if a.read() != b.read():
            fail("%s: %s and %s differ" % (what, first, second))


def read_vcd(path):
    """{signal name: [(time, value)]}, the scope's names joined by dots."""
    names, changes, scope, now = {}, {}, [], 0
    with open(path, "rb") as f:
        text = f.read().split(b"\0", 1)[0].decode("ascii")
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "$scope":
            scope.append(words[2])
        elif words[0] == "$upscope":
            scope.pop()
        elif words[0] == "$var":
            names[words[3]] = ".".join(scope + [words[4]])
            changes[names[words[3]]] = []
        elif words[0].startswith("#"):
            now = int(words[0][1:])
        elif words[0][0] in "01xz" and words[0][1:] in names:
            changes[names[words[0][1:]]].append((now, words[0][0]))
        elif words[0][0] == "b" and len(words) == 2 and words[1] in names:
            changes[names[words[1]]].append((now, words[0][1:]))
    return changes


# The outputs the drivers' writes alone determine in the example: out4
# starts on the trigger input, which the program drives from outside.
WRITTEN_OUTPUTS = ["backplane.slot2_pwm.out%d" % n for n in (0, 1, 2, 3, 5, 6, 7)]


def check_replay(runner, kovctl, trace, original_vcd, folder):
    vcd = folder + "/replay.vcd"
    if runner.wine:
        argv = [os.environ.get("KOV_WINE", "wine"), kovctl, "sim", "replay", windows_path(trace),
                windows_path(vcd)]
    else:
        argv = [kovctl, "sim", "replay", trace, vcd]
    result = subprocess.run(argv, cwd=folder, capture_output=True, text=True,
                            stdin=subprocess.DEVNULL, timeout=240)
    if result.returncode != 0 or "differences: 0" not in result.stdout:
        fail("replay: exit status %d:\n%s%s" % (result.returncode, result.stdout, result.stderr))
        return
    original, replayed = read_vcd(original_vcd), read_vcd(vcd)
    end = max((t for signal in replayed.values() for t, _ in signal), default=0)
    for name in WRITTEN_OUTPUTS:
        first = [c for c in original.get(name, []) if c[0] <= end]
        second = [c for c in replayed.get(name, []) if c[0] <= end]
        if not first or first != second:
            fail("replay: %s changes %s, in the original run %s" % (name, second[:6], first[:6]))


def check_example(runner, exe, kovctl):
    plain = runner.folder("example-plain")
    proxied = runner.folder("example-proxied")
    config = {"ULVEX_SIM_CONFIG": "trace=sim-trace.txt"}
    runs = {}
    for folder, through in ((plain, False), (proxied, True)):
        extra = dict(config, KOV_TRACE_FILE=windows_path(folder + "/proxy-trace.txt")
                     if runner.wine else folder + "/proxy-trace.txt")
        result = runner.run(exe, ["run.vcd"], folder, through, extra)
        if result.returncode != 0:
            fail("example %s: exit status %d: %s" % ("through the proxy" if through else "alone",
                                                      result.returncode, result.stderr))
            return
        runs[through] = result
    if runs[False].stdout != runs[True].stdout:
        fail("example: the output differs with the proxy")
    same_files("example: waveform", plain + "/run.vcd", proxied + "/run.vcd")
    same_files("example: the simulator's trace", plain + "/sim-trace.txt",
               proxied + "/sim-trace.txt")
    header, records, holes, tail = read_proxy_trace(proxied + "/proxy-trace.txt")
    if holes or tail:
        fail("example: %d empty places in the trace after a normal end" % (holes + tail))
    if "# clock: the simulated backplane's, us" not in header:
        fail("example: the trace does not take the simulator's clock: %s" % header)
    compare_accesses("example", records, read_sim_trace(proxied + "/sim-trace.txt"))
    check_replay(runner, kovctl, proxied + "/proxy-trace.txt", plain + "/run.vcd",
                 runner.folder("example-replayed"))


def check_stand_in(runner, exe, expected_file):
    with open(expected_file, encoding="ascii") as f:
        expected = f.read()
    plain = runner.folder("stand-in-plain")
    proxied = runner.folder("stand-in-proxied")
    alone = runner.run(exe, [], plain, False)
    if alone.stdout != expected:
        fail("stand-in alone answers\n%s" % alone.stdout)
    through = runner.run(exe, [], proxied, True)
    if through.returncode != 0 or through.stdout != expected:
        fail("stand-in through the proxy (exit status %d) answers\n%s%s"
             % (through.returncode, through.stdout, through.stderr))
    trace = proxied + "/kov-trace.txt" if runner.wine else None
    if trace is None:
        trace = os.path.join(os.path.dirname(runner.proxy), "kov-trace.txt")
    _, records, _, _ = read_proxy_trace(trace)
    seen = [(r["op"], r["address"], r["value"], r["answer"]) for r in records]
    wanted = [("R", 0x2005, 0x610F, 0x610F), ("W", 0x2006, 0x1234, 0x3232), ("L", None, 5, 5)]
    if seen != wanted:
        fail("stand-in: the proxy recorded %s, expected %s" % (seen, wanted))

    log = os.path.join(proxied if runner.wine else os.path.dirname(runner.proxy), "kov-trace.log")
    def native(path):
        return windows_path(path) if runner.wine and os.path.isabs(path) else path

    sdk_size = os.path.getsize(runner.sdk)
    bad_settings = [
        ("a missing SDK", {"KOV_TRACE_SDK": runner.sdk + ".missing"},
         "cannot load the platform SDK"),
        ("a relative path", {"KOV_TRACE_SDK": os.path.basename(runner.sdk)}, "is not a full path"),
        ("the proxy itself",
         {"KOV_TRACE_SDK": runner.proxy if not runner.wine else proxied + "/UlvexSDK.dll"},
         "it is this proxy itself"),
        ("a trace file that is the SDK", {"KOV_TRACE_FILE": runner.sdk}, "is the platform SDK"),
    ]
    for what, settings, message in bad_settings:
        if os.path.exists(log):
            os.remove(log)
        argv, env = runner.command(exe, [], proxied, True)
        env.update({name: native(value) for name, value in settings.items()})
        result = subprocess.run(argv, cwd=proxied, env=env, capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=240)
        if result.returncode == 0 or result.stdout:
            fail("stand-in with %s: exit status %d, output %r: the program ran"
                 % (what, result.returncode, result.stdout))
        if not runner.wine and result.returncode != 78:
            fail("stand-in with %s: exit status %d, not 78" % (what, result.returncode))
        if not runner.wine and message not in result.stderr:
            fail("stand-in with %s: standard error does not say %r: %r"
                 % (what, message, result.stderr))
        with open(log, encoding="ascii", errors="replace") if os.path.exists(log) else open(
                os.devnull) as f:
            if message not in f.read():
                fail("stand-in with %s: %s does not say %r" % (what, log, message))
    if os.path.getsize(runner.sdk) != sdk_size:
        fail("stand-in: the SDK was written to")
    # The next run that starts says in its trace's heading what the proxy
    # said last.
    result = runner.run(exe, [], proxied, True)
    header = read_proxy_trace(trace)[0] if result.returncode == 0 else []
    if not any(line.startswith("# last message of the proxy: kov trace proxy: the trace file ")
               for line in header):
        fail("stand-in: the heading after a refused start is %s" % header)


def by_thread(records):
    threads = {}
    for record in sorted(records, key=lambda r: r["seq"]):
        threads.setdefault(record["thread"], []).append((record["op"], record["address"]))
    return threads


def thread_patterns(what, records, calls):
    """Each thread made one call calls times: its accesses, by sequence,
    are one call's accesses again and again. The patterns found."""
    threads = by_thread(records)
    if len(threads) != 4:
        fail("%s: accesses of %d threads, expected 4" % (what, len(threads)))
    patterns = []
    for thread, accesses in threads.items():
        size = len(accesses) // calls
        if size == 0 or len(accesses) != size * calls:
            fail("%s: thread %d made %d accesses, not %d calls' worth"
                 % (what, thread, len(accesses), calls))
            continue
        pattern = accesses[:size]
        patterns.append(pattern)
        if accesses != pattern * calls:
            fail("%s: thread %d's accesses are not %d times %s" % (what, thread, calls, pattern))
    return patterns


def follows_a_pattern(accesses, patterns):
    """Whether accesses are one of patterns repeated, from any point of it
    (the oldest records of a ring that came round are gone)."""
    for pattern in patterns:
        for offset in range(len(pattern)):
            if all(a == pattern[(offset + i) % len(pattern)] for i, a in enumerate(accesses)):
                return True
    return False


def slot_of(address):
    return None if address is None else (address - 0x2000) // 0x800


def check_threads(runner, exe, calls=2000):
    folder = runner.folder("threads")
    trace = folder + "/proxy-trace.txt"
    extra = {"ULVEX_SIM_CONFIG": "trace=sim-trace.txt",
             "KOV_TRACE_FILE": windows_path(trace) if runner.wine else trace}
    result = runner.run(exe, [str(calls)], folder, True, extra)
    if result.returncode != 0:
        fail("threads: exit status %d: %s" % (result.returncode, result.stderr))
        return
    _, records, holes, tail = read_proxy_trace(trace)
    sim = read_sim_trace(folder + "/sim-trace.txt")
    if holes or tail:
        fail("threads: %d empty places after a normal end" % (holes + tail))
    if len(records) != len(sim):
        fail("threads: the proxy recorded %d accesses, the simulator made %d"
             % (len(records), len(sim)))
    if sorted({r["seq"] for r in records}) != list(range(len(records))):
        fail("threads: the sequence numbers are not each taken once")
    # On one slot the drivers make one call at a time: there the proxy's
    # order is the simulator's.
    ordered = sorted(records, key=lambda r: r["seq"])
    for slot in (2, 4):
        mine = [key(r)[1:] for r in ordered if slot_of(r["address"]) == slot]
        theirs = [a[1:] for a in sim if slot_of(a[2]) == slot]
        if mine != theirs:
            fail("threads: slot %d's accesses differ from the simulator's" % slot)
    thread_patterns("threads", records, calls)


def one_call_each(runner, exe):
    """The accesses of one call of each of the program's threads."""
    folder = runner.folder("one-call")
    trace = folder + "/proxy-trace.txt"
    extra = {"KOV_TRACE_FILE": windows_path(trace) if runner.wine else trace}
    runner.run(exe, ["1"], folder, True, extra)
    return thread_patterns("one call", read_proxy_trace(trace)[1], 1)


def read_log(folder):
    path = os.path.join(folder, "kov-trace.log")
    if not os.path.exists(path):
        return ""
    with open(path, encoding="ascii", errors="replace") as f:
        return f.read()


def check_kill(runner, exe, rounds=5):
    patterns = one_call_each(runner, exe)
    generator = random.Random()
    for attempt in range(rounds):
        folder = runner.folder("kill-%d" % attempt)
        trace = folder + "/proxy-trace.txt"
        # A small ring, so that it comes round before the kill.
        extra = {"KOV_TRACE_FILE": windows_path(trace) if runner.wine else trace,
                 "KOV_TRACE_LIMIT": "2"}
        argv, env = runner.command(exe, ["loop"], folder, True)
        env.update(extra)
        process = subprocess.Popen(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Not a measurement: only a kill at some moment of the program's run.
        delay = generator.uniform(0.1, 0.6) * (2 if runner.wine else 1)
        time.sleep(delay)
        if attempt == 0:
            # The file has one writer: a second program given it does not start.
            second = runner.run(exe, ["1"], folder, True, extra)
            if second.returncode == 0 or "the trace file" not in second.stderr + read_log(folder):
                fail("a second writer of the trace file: exit status %d, %s"
                     % (second.returncode, second.stderr))
        process.send_signal(signal.SIGKILL)
        process.wait()
        if not os.path.exists(trace):
            fail("kill %d: no trace file" % attempt)
            continue
        header, records, holes, _ = read_proxy_trace(trace)
        print("kill %d after %.3f s: %d records, %d places cut short"
              % (attempt, delay, len(records), holes))
        if not records:
            fail("kill %d: no records before the kill" % attempt)
            continue
        # A record cut short is one a thread was writing at the kill.
        if holes > 4:
            fail("kill %d: %d places without a whole record among the written" % (attempt, holes))
        seqs = [r["seq"] for r in records]
        if len(set(seqs)) != len(seqs):
            fail("kill %d: a sequence number taken twice" % attempt)
        # The ring keeps the newest of its size; a place whose new record
        # was being written at the kill still holds one of the lap before.
        capacity = ring_capacity(header)
        window = max(seqs) - capacity
        newest = [r for r in records if r["seq"] > window]
        for thread, accesses in by_thread(newest).items():
            if not follows_a_pattern(accesses, patterns):
                fail("kill %d: thread %d's accesses are out of order" % (attempt, thread))


def check_kovctl(runner, kovctl):
    folder = runner.folder("kovctl")
    trace = folder + "/proxy-trace.txt"
    argv, env = runner.command(kovctl, ["script", "-"], folder, True)
    env["KOV_TRACE_FILE"] = windows_path(trace) if runner.wine else trace
    result = subprocess.run(argv, cwd=folder, env=env, input="sim now\npwm firmware 2\n",
                            capture_output=True, text=True, timeout=240)
    if result.returncode != 0 or "time: 0 us" not in result.stdout or \
            "firmware version: 1" not in result.stdout:
        fail("kovctl through the proxy: exit status %d:\n%s%s"
             % (result.returncode, result.stdout, result.stderr))
    seen = [(r["op"], r["address"]) for r in read_proxy_trace(trace)[1]]
    if seen[:2] != [("R", 0x3000), ("R", 0x3006)]:
        fail("kovctl through the proxy: the trace begins %s" % seen[:4])


def check_tool(runner, tool, compiler, exe, expected):
    made = os.path.join(runner.work, "made-by-tool")
    shutil.rmtree(made, ignore_errors=True)
    result = subprocess.run([sys.executable, tool, "--build", "--cxx", compiler, runner.sdk, made],
                            capture_output=True, text=True, timeout=240)
    built = os.path.join(made, "UlvexSDK.dll" if runner.wine else "libUlvexSDK.so")
    if result.returncode != 0 or not os.path.exists(built):
        fail("make_proxy.py --build: exit status %d: %s" % (result.returncode, result.stderr))
        return
    runner.proxy = built
    check_stand_in(runner, exe, expected)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--proxy", required=True)
    parser.add_argument("--sdk", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--libdir")
    parser.add_argument("check",
                        choices=["example", "stand-in", "threads", "kill", "kovctl", "tool"])
    parser.add_argument("operands", nargs="*")
    args = parser.parse_args()
    runner = Runner(args)
    os.makedirs(runner.work, exist_ok=True)
    checks = {"example": check_example, "stand-in": check_stand_in, "threads": check_threads,
              "kill": check_kill, "kovctl": check_kovctl, "tool": check_tool}
    # Operands are files, but for a compiler named without a folder.
    operands = [os.path.abspath(o) if os.sep in o else o for o in args.operands]
    checks[args.check](runner, *operands)
    if FAILURES:
        print("%d differences" % len(FAILURES))
        return 1
    print("as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
