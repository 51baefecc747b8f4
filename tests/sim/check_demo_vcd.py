#!/usr/bin/env python3
"""Runs the example program and checks the waveform file it writes.

Usage: check_demo_vcd.py KOV_DEMO WORK_DIR

Loads the VCD with a small reader of its own (declarations, timestamps and
scalar and vector value changes; no signal may take two values at one
timestamp, which would be a pulse of no width), then checks that every PWM
signal is there and that the channels did what the example asked of them. Where GTKWave's
vcd2fst and fst2vcd are installed, the file also goes through them and must
come back with the same changes of every signal.
"""
import os
import shutil
import subprocess
import sys


def load_vcd(path):
    """Returns (timescale, {"scope.name": [(time, value), ...]})."""
    with open(path, encoding="ascii") as f:
        # A file cut short by an abnormal end may run on in zero bytes.
        words = f.read().split("\0", 1)[0].split()
    signals, by_code, scopes = {}, {}, []
    timescale, time, i = None, 0, 0
    while i < len(words):
        word = words[i]
        if word == "$timescale":
            timescale = words[i + 1]
            i += 3
        elif word == "$scope":
            scopes.append(words[i + 2])
            i += 4
        elif word == "$upscope":
            scopes.pop()
            i += 2
        elif word == "$var":
            code, name = words[i + 3], words[i + 4]
            full = ".".join(scopes[1:] + [name])
            by_code[code] = full
            signals[full] = []
            i += 6
        elif word.startswith("$"):
            # $version ... $end and the like; $dumpvars and its $end bracket values.
            if word in ("$dumpvars", "$end", "$enddefinitions"):
                i += 2 if word == "$enddefinitions" else 1
            else:
                i = words.index("$end", i) + 1
        elif word.startswith("#"):
            new_time = int(word[1:])
            if new_time < time:
                raise ValueError(f"time goes back at #{new_time}")
            time = new_time
            i += 1
        elif word[0] in "bB":
            add(signals[by_code[words[i + 1]]], by_code[words[i + 1]], time, int(word[1:], 2))
            i += 2
        elif word[0] in "01":
            add(signals[by_code[word[1:]]], by_code[word[1:]], time, int(word[0]))
            i += 1
        else:
            raise ValueError(f"unexpected {word!r}")
    return timescale, signals


def add(changes, name, time, value):
    if changes and changes[-1][0] == time:
        raise ValueError(f"{name} changes twice at #{time}")
    changes.append((time, value))


def edges(changes, to):
    """Times a 1-bit signal went to `to`; every line is low before the file
    starts, so a 1 in the initial dump is a rise."""
    return [t for i, (t, v) in enumerate(changes) if v == to and (i > 0 or to == 1)]


def main():
    demo, work_dir = sys.argv[1], sys.argv[2]
    os.makedirs(work_dir, exist_ok=True)
    vcd = os.path.join(work_dir, "kov_demo.vcd")
    if os.path.exists(vcd):
        os.remove(vcd)
    subprocess.run([demo, vcd], check=True, stdout=subprocess.DEVNULL)
    timescale, signals = load_vcd(vcd)
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append(f"{what}: got {got}, expected {expected}")

    check("timescale", timescale, "1us")
    if shutil.which("vcd2fst") and shutil.which("fst2vcd"):
        fst = os.path.join(work_dir, "kov_demo.fst")
        subprocess.run(["vcd2fst", vcd, fst], check=True, stdout=subprocess.DEVNULL)
        back = os.path.join(work_dir, "kov_demo_from_fst.vcd")
        with open(back, "w", encoding="ascii") as out:
            subprocess.run(["fst2vcd", fst], check=True, stdout=out, stderr=subprocess.DEVNULL)
        check("signal changes as GTKWave reads them", load_vcd(back)[1] == signals, True)
    else:
        print("vcd2fst or fst2vcd missing: the file is not read through GTKWave")
    names = [f"out{n}" for n in range(8)] + [f"di{n}" for n in range(8)] + ["trigger"]
    missing = [n for n in names if f"slot2_pwm.{n}" not in signals]
    check("missing slot2_pwm signals", missing, [])
    if missing:
        print("\n".join(failures))
        return 1
    pwm = {n: signals[f"slot2_pwm.{n}"] for n in names}

    # Channel 0: 1 kHz at 25 % until its stop at 6 ms, which falls on a
    # period boundary: the pulse due then never starts.
    rises, falls = edges(pwm["out0"], 1), edges(pwm["out0"], 0)
    periods = sorted({b - a for a, b in zip(rises, rises[1:])})
    highs = sorted({f - r for r, f in zip(rises, falls)})
    print(f"out0: period {periods} us, high {highs} us, {len(rises)} pulses")
    check("out0 period", periods, [1000])
    check("out0 high time", highs, [250])
    check("out0 pulses", rises, [0, 1000, 2000, 3000, 4000, 5000])
    check("out0 after its stop", pwm["out0"][-1], (5250, 0))

    # Channel 1: a burst of exactly 3 pulses from 1 ms.
    print(f"out1: rises at {edges(pwm['out1'], 1)}")
    check("out1 burst", edges(pwm["out1"], 1), [1000, 1500, 2000])

    # Channels 2 and 3: the sync group, started at 2 ms and stopped at 8 ms,
    # where out2's period ends: their last pulses end at 7 and 6.8 ms.
    for channel, last in (("out2", (7000, 0)), ("out3", (6800, 0))):
        check(f"{channel} first rise", edges(pwm[channel], 1)[:1], [2000])
        check(f"{channel} low from its last pulse", pwm[channel][-1], last)

    # Channel 4: started by the trigger's rise at 3 ms.
    check("trigger", (edges(pwm["trigger"], 1), edges(pwm["trigger"], 0)), ([3000], [3100]))
    check("out4 first rise", edges(pwm["out4"], 1)[:1], [3000])
    for channel in ("out5", "out6", "out7"):
        check(f"{channel} idle", len(pwm[channel]), 1)

    # Inputs 0 and 3 on from the start, then 1 and 3 from 5 ms.
    check("di0", edges(pwm["di0"], 0), [5000])
    check("di1", edges(pwm["di1"], 1), [5000])
    check("di3 stays on", [v for _, v in pwm["di3"]][-1], 1)

    print("\n".join(failures) if failures else f"{vcd}: {len(signals)} signals, all checks pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
