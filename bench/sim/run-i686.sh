#!/usr/bin/env bash
# Times sim_rate built for 32-bit x86 Linux (gcc -m32, as the controller's
# i686 code) beside the linux-release build for x86-64 and, where the
# windows preset has built it, the Windows build under wine, alternating;
# prints each case's median rate on each and the i686 build's rate against
# x86-64's and wine's against the i686 build's, min and median over the
# runs. Builds the i686 sim_rate (and what it links) in build/linux-i686
# when needed; the linux-release one must be built.
# Usage: run-i686.sh [taskset CPU list, e.g. 5] [runs, 5]
set -euo pipefail
cd "$(dirname "$0")/../.."
pin=()
[ -z "${1:-}" ] || pin=(taskset -c "$1")
runs=${2:-5}
# Only sim_rate and the libraries under it are built: kovctl's line-editing
# library, which has no i686 package installed, is never linked, so its
# look-up is given a placeholder.
if [ ! -f build/linux-i686/CMakeCache.txt ]; then
    cmake -S . -B build/linux-i686 -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-m32 \
        -DCMAKE_CXX_FLAGS=-m32 -DKOV_WERROR=ON -DKOV_BUILD_TESTS=OFF \
        -DKOV_BUILD_BENCHMARKS=OFF -DKOV_LIBEDIT=kovctl-not-built >/dev/null
fi
cmake --build build/linux-i686 -j4 --target sim_rate >/dev/null
out=$(mktemp -d)
wine_rate=build/windows/bin/sim_rate.exe
if [ -f "$wine_rate" ]; then
    export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY
    bash scripts/wine-session.sh start
    trap 'bash scripts/wine-session.sh stop; rm -rf "$out"' EXIT
else
    trap 'rm -rf "$out"' EXIT
fi
for run in $(seq "$runs"); do
    "${pin[@]}" build/linux-release/bench/sim/sim_rate >"$out/x86-64.$run"
    "${pin[@]}" build/linux-i686/bench/sim/sim_rate >"$out/i686.$run"
    if [ -f "$wine_rate" ]; then
        "${pin[@]}" wine "$wine_rate" </dev/null | tr -d '\r' >"$out/wine.$run"
    fi
done
python3 - "$out" "$runs" <<'PY'
import os, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
def load(build):
    runs_of = []
    for run in range(1, runs + 1):
        path = f"{out}/{build}.{run}"
        if not os.path.exists(path):
            return None
        with open(path) as f:
            runs_of.append(dict((k, float(v)) for k, v in (line.split() for line in f)))
    return runs_of
wide, narrow, wine = load("x86-64"), load("i686"), load("wine")
def ratio(top, bottom, case):
    values = [t[case] / b[case] for t, b in zip(top, bottom)]
    return f"{min(values):.2f} / {statistics.median(values):.2f}"
head = f"{'case':20} {'x86-64':>11} {'i686':>11} {'i686/x86-64':>12}"
if wine:
    head += f" {'wine':>11} {'wine/i686':>12}"
print(head + "   (rates: medians; ratios: min / median)")
for case in wide[0]:
    if "/" in case:
        continue
    line = (f"{case:20} {statistics.median(w[case] for w in wide):11.2f} "
            f"{statistics.median(n[case] for n in narrow):11.2f} {ratio(narrow, wide, case):>12}")
    if wine:
        line += (f" {statistics.median(w[case] for w in wine):11.2f} "
                 f"{ratio(wine, narrow, case):>12}")
    print(line)
PY
