#!/usr/bin/env bash
# Counts the instructions of sim_rate's fixed pieces of work under callgrind,
# which repeats exactly where wall time on a shared machine does not, and
# prints each pair's ratio: the waveform on against off, the trace file
# against the ring alone; and the instructions per module of 1 to 8 PWM
# modules, against the lowest. Usage: count-instructions.sh [SIM_RATE]
set -euo pipefail
cd "$(dirname "$0")/../.."
program=${1:-build/linux-release/bench/sim/sim_rate}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() { # work, function whose inclusive cost counts
    valgrind --tool=callgrind --toggle-collect="$2" --callgrind-out-file="$out/$1" \
        "$program" "$1" >/dev/null 2>&1
    sed -n 's/^totals: //p;s/^summary: //p' "$out/$1" | head -1
}

for pair in "pwm pwm-vcd ulvex_sim_advance" "encoder encoder-vcd ulvex_sim_advance" \
    "ring trace-file _kov_outp"; do
    set -- $pair
    off=$(count "$1" "$3")
    on=$(count "$2" "$3")
    printf '%-12s %12s  %-12s %12s  ratio %s\n' "$1" "$off" "$2" "$on" \
        "$(echo "scale=2; $on / $off" | bc)"
done

lowest=
for work in modules-1 modules-2 modules-4 modules-8 modules-1-staggered modules-2-staggered \
    modules-4-staggered modules-8-staggered; do
    n=${work#modules-}
    n=${n%%-*}
    per=$(( $(count "$work" ulvex_sim_advance) / n ))
    [ -n "$lowest" ] || lowest=$per
    [ "$per" -ge "$lowest" ] || lowest=$per
    printf '%-20s %12s per module\n' "$work" "$per"
    highest=$(( ${highest:-0} > per ? ${highest:-0} : per ))
done
printf 'modules: highest against lowest per module %s\n' "$(echo "scale=2; $highest / $lowest" | bc)"
