#!/usr/bin/env python3
"""Reads kov_bench_exports' JSON output (stdin) and prints the Markdown
tables of docs/benchmarks.md: each export against its floor plus one
uncontended slot lock pair (export, port calls, ns, floor ns, floor + pair
ns, ratio), then the contended exports' throughput, then two threads on
neighbouring slots against two on far slots. With repetitions it takes the
medians (and for the two-slot cases the minimum beside it). Exits 1 when an export with port calls is above twice
its floor plus the pair (an export without port calls takes no lock: twice
its floor)."""
import json
import sys

TARGET = 2.0
PAIR = "slot_lock_pair"
CONTENDED = "/contended"
NEIGHBOURS = "/neighbour_slots"
FAR = "/far_slots"


def main():
    runs = json.load(sys.stdin)["benchmarks"]
    times, calls, rates, threads, each = {}, {}, {}, {}, {}
    for run in runs:
        if run.get("run_type") == "iteration":
            name = run.get("run_name", run["name"]).split("/real_time")[0]
            each.setdefault(name, []).append(run["real_time"])
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        name = run.get("run_name", run["name"])
        # Threaded runs are named ".../real_time/threads:2".
        name = name.split("/real_time")[0]
        times[name] = run["real_time"]
        calls[name] = int(run.get("port_calls", 0))
        rates[name] = run.get("items_per_second")
        threads[name] = run.get("threads", 1)
    pair = times[PAIR]
    print(f"Uncontended slot lock and unlock pair: {pair:.1f} ns\n")
    print("| Export | Port calls | ns | Floor ns | Floor + pair ns | Ratio |")
    print("|---|---:|---:|---:|---:|---:|")
    worst = 0.0
    for name, ns in times.items():
        if name.endswith(("/floor", CONTENDED, NEIGHBOURS, FAR)) or name == PAIR:
            continue
        floor = times[name + "/floor"]
        bound = floor + pair if calls[name] > 0 else floor
        ratio = ns / bound
        worst = max(worst, ratio)
        shown = f"{bound:.1f}" if calls[name] > 0 else "(no lock)"
        print(f"| `{name}` | {calls[name]} | {ns:.1f} | {floor:.1f} | {shown} | {ratio:.2f} |")
    print(f"\nHighest ratio: {worst:.2f} (target {TARGET:.0f})\n")
    print("| Two threads, one slot | ns per call | Calls/s, both threads | Calls/s, one thread |")
    print("|---|---:|---:|---:|")
    for name, ns in times.items():
        if not name.endswith(CONTENDED):
            continue
        alone = name[: -len(CONTENDED)]
        per_call = 1e9 / rates[name]
        print(f"| `{alone}` | {per_call:.1f} | {rates[name] / 1e6:.1f} M | "
              f"{1e3 / times[alone]:.1f} M |")
    print("\n| Two threads, two slots | Neighbours (1, 2) ns, min / median "
          "| Far (1, 5) ns, min / median | Ratio, min / median |")
    print("|---|---:|---:|---:|")
    for name in times:
        if not name.endswith(NEIGHBOURS):
            continue
        base = name[: -len(NEIGHBOURS)]
        near, far = each.get(name, [times[name]]), each.get(base + FAR, [times[base + FAR]])
        print(f"| `{base}` | {min(near):.1f} / {times[name]:.1f} | "
              f"{min(far):.1f} / {times[base + FAR]:.1f} | "
              f"{min(near) / min(far):.2f} / {times[name] / times[base + FAR]:.2f} |")
    return 0 if worst <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
