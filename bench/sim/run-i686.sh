#!/usr/bin/env bash
# Times sim_rate built for 32-bit x86 Linux (gcc -m32, as the controller's
# i686 code) beside the linux-release build for x86-64, alternating, and
# prints each case's rate on both and the i686 build's rate against
# x86-64's, min and median over the runs. Builds the i686 sim_rate (and
# what it links) in build/linux-i686 when needed; the linux-release one
# must be built. Usage: run-i686.sh [taskset CPU list, e.g. 5] [runs, 5]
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
trap 'rm -rf "$out"' EXIT
for run in $(seq "$runs"); do
    "${pin[@]}" build/linux-release/bench/sim/sim_rate >"$out/x86-64.$run"
    "${pin[@]}" build/linux-i686/bench/sim/sim_rate >"$out/i686.$run"
done
python3 - "$out" "$runs" <<'PY'
import statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
def load(build, run):
    with open(f"{out}/{build}.{run}") as f:
        return dict((k, float(v)) for k, v in (line.split() for line in f))
wide = [load("x86-64", r) for r in range(1, runs + 1)]
narrow = [load("i686", r) for r in range(1, runs + 1)]
print(f"{'case':20} {'x86-64 median':>14} {'i686 median':>12} {'i686/x86-64 min':>16} {'median':>7}")
for case in wide[0]:
    if "/" in case:
        continue
    ratios = [n[case] / w[case] for w, n in zip(wide, narrow)]
    print(f"{case:20} {statistics.median(w[case] for w in wide):14.2f} "
          f"{statistics.median(n[case] for n in narrow):12.2f} {min(ratios):16.2f} "
          f"{statistics.median(ratios):7.2f}")
PY
