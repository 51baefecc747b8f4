#!/usr/bin/env python3
"""Reads kov_bench_exports' JSON output (stdin) and prints the Markdown
table of docs/benchmarks.md: export, port calls, ns, floor ns, ratio. With
repetitions it takes the medians. Exits 1 when an export with port calls is
above twice its floor."""
import json
import sys

TARGET = 2.0


def main():
    runs = json.load(sys.stdin)["benchmarks"]
    times, calls = {}, {}
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        name = run.get("run_name", run["name"])
        times[name] = run["real_time"]
        calls[name] = int(run["port_calls"])
    print("| Export | Port calls | ns | Floor ns | Ratio |")
    print("|---|---:|---:|---:|---:|")
    worst = 0.0
    for name, ns in times.items():
        if name.endswith("/floor"):
            continue
        floor = times[name + "/floor"]
        ratio = ns / floor
        if calls[name] > 0:
            worst = max(worst, ratio)
        print(f"| `{name}` | {calls[name]} | {ns:.1f} | {floor:.1f} | {ratio:.2f} |")
    print(f"\nHighest ratio of an export with port calls: {worst:.2f} (target {TARGET:.0f})")
    return 0 if worst <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
