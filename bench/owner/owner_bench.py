"""What a session's owner costs, measured side by side in one run:
  - a kovctl invocation as the owner's client against one on its own
    without a session (the whole process, start-up included);
  - a command inside the owner against the same command in a process of
    its own (a script of many lines, so that start-up does not count);
  - a changing command, saved before its answer, against the same on its own;
  - the owner's CPU use while idle.
Each pair runs in turn (A B A B ...) and the ratio is the median's. CPU
time from the host's /proc. Run against an optimised build:

    cmake --preset linux-release && cmake --build --preset linux-release --target kovctl
    /usr/bin/python3 bench/owner/owner_bench.py build/linux-release/tools/kovctl/kovctl

or against kovctl.exe under wine (the windows preset is optimised), with
the tests' prefix and its server held:

    WINEPREFIX=$PWD/build/windows/wineprefix WINEARCH=win32 WINEDEBUG=-all \
        /usr/bin/python3 bench/owner/owner_bench.py wine build/windows/bin/kovctl.exe
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 101
SCRIPT_LINES = 20000
SCRIPT_RUNS = 7
IDLE_SECONDS = 5.0


def timed(command, cwd, env):
    began = time.perf_counter()
    subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - began


def side_by_side(name, a, b, runs, cwd, env):
    times_a, times_b = [], []
    for _ in range(runs):
        times_a.append(timed(a, cwd, env))
        times_b.append(timed(b, cwd, env))
    median_a, median_b = statistics.median(times_a), statistics.median(times_b)
    print("%-44s %9.3f ms %9.3f ms %6.2fx" % (name, median_a * 1e3, median_b * 1e3,
                                              median_a / median_b))


def host_pid(where):
    """The host's process id of the owner kovctl.exe runs under wine (its
    Windows id is another), found by its command line and folder."""
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                words = f.read()
            if b"--run-owner" in words and os.readlink("/proc/%s/cwd" % entry) == where:
                return int(entry)
        except OSError:
            continue
    raise SystemExit("no owner process found")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid, encoding="ascii") as f:
        fields = f.read().rsplit(") ", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def main():
    runner = sys.argv[1:-1]
    kovctl = os.path.abspath(sys.argv[-1])
    windows = kovctl.endswith(".exe")
    with tempfile.TemporaryDirectory() as where:
        where = os.path.realpath(where)
        env = dict(os.environ, XDG_RUNTIME_DIR=where)
        env.pop("ULVEX_SIM_CONFIG", None)
        session = ["--session", "bench.state"]
        script = os.path.join(where, "reads.kov")
        with open(script, "w", encoding="ascii") as f:
            f.write("pwm get-sync 2\n" * SCRIPT_LINES)
        tool = [*runner, kovctl]
        subprocess.run(tool + session + ["sim", "now"], cwd=where, env=env, check=True,
                       stdout=subprocess.DEVNULL)
        print("%-44s %12s %12s %7s" % ("", "A", "B", "A/B"))
        side_by_side("pwm get-sync: A client, B on its own",
                     tool + session + ["pwm", "get-sync", "2"], tool + ["pwm", "get-sync", "2"],
                     RUNS, where, env)
        side_by_side("%d lines: A in the owner, B on its own" % SCRIPT_LINES,
                     tool + session + ["script", script], tool + ["script", script],
                     SCRIPT_RUNS, where, env)
        side_by_side("sim inputs (saved): A client, B on its own",
                     tool + session + ["sim", "inputs", "2", "0x5a"],
                     tool + ["sim", "inputs", "2", "0x5a"], RUNS, where, env)
        out = subprocess.run(tool + session + ["--json", "owner"], cwd=where, env=env,
                             capture_output=True, check=True).stdout.decode()
        pid = host_pid(where) if windows else int(out.split('"pid":')[1].split(",")[0])
        before = cpu_ticks(pid)
        time.sleep(IDLE_SECONDS)
        ticks = cpu_ticks(pid) - before
        print("idle owner: %d clock ticks of CPU in %.0f s (%d ticks a second)" % (
            ticks, IDLE_SECONDS, os.sysconf("SC_CLK_TCK")))
        subprocess.run(tool + session + ["owner", "end"], cwd=where, env=env,
                       stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
