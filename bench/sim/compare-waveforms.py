#!/usr/bin/env python3
"""Runs sim_benchmarks' waveform cases (BM_EncoderWaveform, BM_PwmWaveform:
off, to /dev/null, to a file on disk) with another build's simulator library
and with this one, alternating, pinned to one CPU, and prints each case's CPU
time, min / median over the rounds (each round the min of three
repetitions), and the encoder's ratios to its waveform off.

Usage: compare-waveforms.py BASE_LIBRARY_FOLDER [ROUNDS] [CPU]
(BASE_LIBRARY_FOLDER holds the other build's libUlvexSDK.so, taken through
LD_LIBRARY_PATH; the disk case writes its file in the working folder.)"""
import json
import os
import statistics
import subprocess
import sys

BUILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../build/linux-release")
PROGRAM = os.path.join(BUILD, "bench/sim/sim_benchmarks")


def run(library, cpu):
    env = dict(os.environ, LD_LIBRARY_PATH=library)
    out = subprocess.run(
        ["taskset", "-c", cpu, PROGRAM, "--benchmark_filter=BM_(Encoder|Pwm)Waveform",
         "--benchmark_repetitions=3", "--benchmark_min_time=0.1", "--benchmark_format=json"],
        env=env, capture_output=True, text=True, check=True).stdout
    times = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("run_type") == "iteration":
            times.setdefault(bench["run_name"], []).append(bench["cpu_time"])
    return {name: min(values) for name, values in times.items()}


def main():
    base = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    cpu = sys.argv[3] if len(sys.argv) > 3 else "3"
    libraries = {"base": os.path.abspath(base), "this": os.path.join(BUILD, "sim")}
    times = {name: {} for name in libraries}
    for _ in range(rounds):
        for name, library in libraries.items():
            for case, time in run(library, cpu).items():
                times[name].setdefault(case, []).append(time)
    for name, cases in times.items():
        for case, values in sorted(cases.items()):
            low, middle = min(values), statistics.median(values)
            line = f"{name:5} {case:26} {low:6.2f} / {middle:6.2f} ms"
            if case.startswith("BM_EncoderWaveform/vcd:") and not case.endswith(":0"):
                off = cases["BM_EncoderWaveform/vcd:0"]
                line += f"   against off {low / min(off):.2f} / {middle / statistics.median(off):.2f}"
            print(line)


if __name__ == "__main__":
    main()
