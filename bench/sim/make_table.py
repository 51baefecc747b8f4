#!/usr/bin/env python3
"""Reads sim_benchmarks' JSON output (stdin) and prints the Markdown table of
docs/simulator.md's "Speed" section: each question, its ratio in this run and
its target. With repetitions it takes the medians. Times are CPU times: on a
shared machine wall time also counts the other programs' turns, and every
benchmark here runs on one thread. Exits 1 when a target is missed."""
import json
import sys

# Encoder rate against the PWM case's, before the event queue and the
# precomputed edge times; the target is twice that.
ENCODER_BEFORE = 0.042


def medians(runs):
    times, counters = {}, {}
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        name = run.get("run_name", run["name"])
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
        times[name] = run["cpu_time"] * scale
        counters[name] = run
    return times, counters


def main():
    times, runs = medians(json.load(sys.stdin)["benchmarks"])
    rows = []

    def row(work, value, target, held, digits=2):
        rows.append((work, f"{value:.{digits}f}×", target, "held" if held else "**missed**"))

    def rate(name):
        return runs[name]["sim_s"] / times[name]

    for access, write in (("read", 0), ("write", 1)):
        floor = times[f"BM_LockedNullPort/write:{write}"]
        bare = times[f"BM_NullPort/write:{write}"]
        for trace, limit in ((0, 2.0), (1, 3.0)):
            ns = times[f"BM_Port{access.title()}/trace:{trace}"]
            row(f"port {access}, trace {'on' if trace else 'off'}: against a do-nothing call "
                f"with a lock pair ({ns * 1e9:.1f} ns against {floor * 1e9:.1f} ns; "
                f"{ns / bare:.1f}× the bare call)", ns / floor, f"≤ {limit:.0f}×", ns / floor <= limit)
    # The PWM case with every change made, in time order: with nothing
    # watching it passes over whole periods and costs next to nothing.
    pwm_edges = "BM_PwmModules/modules:1/staggered:0/in_order:1"
    for case in ("Pwm", "Encoder"):
        off = times[pwm_edges if case == "Pwm" else f"BM_{case}Waveform/vcd:0"]
        null = times[f"BM_{case}Waveform/vcd:1"]
        disk = times[f"BM_{case}Waveform/vcd:2"]
        off_rate = rate(pwm_edges if case == "Pwm" else f"BM_{case}Waveform/vcd:0")
        row(f"{case.lower()}: VCD to /dev/null against no VCD ({rate(f'BM_{case}Waveform/vcd:1'):.0f} "
            f"against {off_rate:.0f} simulated s per s)", null / off, "≤ 2×",
            null / off <= 2.0)
        row(f"{case.lower()}: VCD to a file on disk against /dev/null", disk / null, "(what a disk adds)",
            True)
    encoder_disk = runs["BM_EncoderWaveform/vcd:2"]
    rows.append((f"encoder VCD size ({encoder_disk['vcd_bytes_per_sim_s'] / 1e6:.1f} MB per simulated s)",
                 f"{encoder_disk['vcd_bytes_per_count']:.1f} bytes per count", "no leading zeros",
                 "held" if encoder_disk["vcd_bytes_per_count"] < 30 else "**missed**"))
    for order in (0, 1):
        throughput = {}
        for name, run in runs.items():
            if name.startswith("BM_PwmModules/") and name.endswith(f"/in_order:{order}"):
                throughput[name] = run["modules"] * rate(name)
        spread = max(throughput.values()) / min(throughput.values())
        detail = ", ".join(f"{int(runs[n]['modules'])}{'s' if '/staggered:1' in n else ''}: {t:.0f}"
                           for n, t in throughput.items())
        how = "in time order (a trace file)" if order else "nothing watching"
        row(f"1 to 8 PWM modules, {how}, staggered (s) or not: modules × simulated s per s "
            f"({detail}), highest against lowest", spread, "≤ 1.5×", spread <= 1.5)
        staggered = (times[f"BM_PwmModules/modules:8/staggered:1/in_order:{order}"] / 8 /
                     times[f"BM_PwmModules/modules:1/staggered:1/in_order:{order}"])
        row(f"8 staggered PWM modules, {how}: time per module against one module", staggered,
            "≤ 1.3×", staggered <= 1.3)
    encoder = rate("BM_EncoderWaveform/vcd:0") / rate(pwm_edges)
    row(f"encoder, 3 axes at 500,000 steps/s: its rate against the PWM case's in time order "
        f"({rate('BM_EncoderWaveform/vcd:0'):.0f} simulated s per s)", encoder,
        f"≥ {2 * ENCODER_BEFORE:.3f}×", encoder >= 2 * ENCODER_BEFORE, digits=3)
    file_cost = times["BM_TraceFile/file:1"] / times["BM_TraceFile/file:0"]
    row(f"trace file (to /dev/null) against the ring alone, per access "
        f"({times['BM_TraceFile/file:1'] * 1e9:.0f} ns against {times['BM_TraceFile/file:0'] * 1e9:.0f} ns)",
        file_cost, "≤ 5×", file_cost <= 5.0)

    print("| Work | This run | Target | |")
    print("|---|---:|---|---|")
    for work, value, target, held in rows:
        print(f"| {work} | {value} | {target} | {held} |")
    return 0 if all(r[3] == "held" for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
