#!/usr/bin/env python3
"""Runs the example program with vcd_counts=bits and has sigrok-cli read
the waveform file it writes, to the end: sigrok takes no vectors, so each
count comes as 32 one-bit signals.

Usage: check_demo_vcd_sigrok.py KOV_DEMO SIGROK_CLI WORK_DIR

sigrok-cli writes what it read as CSV, a sample a microsecond: it must
reach the example's end, hold out4's pulses after the PWM part, and give
axis 1's count, put together from its bits, rising to 1000 and falling
back towards 750, as the README says. (Without the setting sigrok stops at
the first count, at 10 ms.)
"""
import os
import subprocess
import sys

END_US = 135_000


def main():
    demo, sigrok, work_dir = sys.argv[1:4]
    os.makedirs(work_dir, exist_ok=True)
    vcd, csv = (os.path.join(work_dir, name) for name in ("kov_demo.vcd", "kov_demo.csv"))
    for path in (vcd, csv):
        if os.path.exists(path):
            os.remove(path)
    subprocess.run([demo, vcd], check=True, stdout=subprocess.DEVNULL,
                   env={**os.environ, "ULVEX_SIM_CONFIG": "vcd_counts=bits"})
    with open(vcd, encoding="ascii") as f:
        declarations = [line.split() for line in f if line.startswith("$var")]
    result = subprocess.run([sigrok, "-I", "vcd", "-i", vcd, "-O", "csv", "-o", csv],
                            capture_output=True, text=True)
    if result.returncode != 0 or result.stderr.strip():
        sys.exit(f"sigrok-cli did not read {vcd} cleanly:\n{result.stderr}")
    with open(csv, encoding="ascii") as f:
        lines = f.read().splitlines()
    # "; Channels (122/122): out0, out1, ...", then a line of types, then
    # the samples (libsigrok 0.5 puts "META ..." lines among them).
    names = next(l for l in lines if l.startswith("; Channels")).split(": ", 1)[1].split(", ")
    samples = [l.split(",") for l in lines if l[:1] in ("0", "1")]

    failures = []

    def check(what, ok):
        print(("ok: " if ok else "FAILED: ") + what)
        if not ok:
            failures.append(what)

    check("every signal one bit wide", all(d[2] == "1" for d in declarations))
    check("sigrok read every signal", len(names) == len(declarations))
    check(f"sigrok read to the end ({END_US} us)", len(samples) >= END_US)
    bits = [names.index(f"axis1_count_bit{bit}") for bit in range(32)]
    counts = [sum(int(row[column]) << bit for bit, column in enumerate(bits)) for row in samples]
    check("axis 1 counts up to 1000, at 110 ms", max(counts) == 1000 and counts[110_000] == 1000)
    # Its last step, to 750, is at the file's last instant, which sigrok
    # keeps as the end rather than as a sample.
    check("and falls back to 751 by the last sample", counts[END_US - 1] == 751)
    out4 = [row[names.index("out4")] for row in samples]
    check("out4 still pulses at the end", "0" in out4[-2000:] and "1" in out4[-2000:])
    if failures:
        sys.exit(1)
    print("sigrok-cli reads the example's waveform whole")


if __name__ == "__main__":
    main()
