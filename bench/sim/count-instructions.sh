#!/usr/bin/env bash
# Counts the instructions of sim_rate's fixed pieces of work under callgrind,
# which repeats exactly where wall time on a shared machine does not, and
# prints each pair's ratio: the waveform on against its changes made in
# time order without it, the trace file against the ring alone; and the
# instructions per module of 1 to 8 PWM modules, against the lowest, with
# nothing watching and in time order. Usage: count-instructions.sh [SIM_RATE]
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

printf '%-12s %12s  (each channel a run at the end of the advance)\n' pwm \
    "$(count pwm ulvex_sim_advance)"
# The waveform against the same changes made one by one in time order.
for pair in "pwm-edges pwm-vcd ulvex_sim_advance" "encoder encoder-vcd ulvex_sim_advance" \
    "ring trace-file _kov_outp"; do
    set -- $pair
    off=$(count "$1" "$3")
    on=$(count "$2" "$3")
    printf '%-12s %12s  %-12s %12s  ratio %s\n' "$1" "$off" "$2" "$on" \
        "$(echo "scale=2; $on / $off" | bc)"
done

for order in "" -in-order; do
    lowest= highest=
    for work in modules-1 modules-2 modules-4 modules-8 modules-1-staggered modules-2-staggered \
        modules-4-staggered modules-8-staggered; do
        n=${work#modules-}
        n=${n%%-*}
        per=$(( $(count "$work$order" ulvex_sim_advance) / n ))
        [ -n "$lowest" ] || lowest=$per
        [ "$per" -ge "$lowest" ] || lowest=$per
        printf '%-30s %12s per module\n' "$work$order" "$per"
        highest=$(( ${highest:-0} > per ? ${highest:-0} : per ))
    done
    printf 'modules%s: highest against lowest per module %s\n' "$order" \
        "$(echo "scale=2; $highest / $lowest" | bc)"
done
