#!/usr/bin/env bash
# Runs sim_rate natively and under wine back to back, the same source built
# by the linux-release and windows presets, and prints the encoder's rate
# under wine against the Linux one. Build both first:
#   cmake --preset linux-release && cmake --build --preset linux-release --target sim_rate
#   cmake --preset windows && cmake --build --preset windows --target sim_rate
# Usage: run-rates.sh [taskset CPU list, e.g. 5]
set -euo pipefail
cd "$(dirname "$0")/../.."
pin=()
[ -z "${1:-}" ] || pin=(taskset -c "$1")
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
bash scripts/wine-session.sh start
trap 'bash scripts/wine-session.sh stop' EXIT

linux=$("${pin[@]}" build/linux-release/bench/sim/sim_rate)
windows=$("${pin[@]}" wine build/windows/bin/sim_rate.exe </dev/null | tr -d '\r')
echo "linux:   $(echo "$linux" | tr '\n' ' ')"
echo "windows: $(echo "$windows" | tr '\n' ' ')"
rate() { echo "$1" | sed -n "s/^$2 //p"; }
echo "encoder under wine against Linux: $(echo "scale=2; $(rate "$windows" encoder) / $(rate "$linux" encoder)" | bc)"
echo "encoder edge by edge under wine against Linux: $(echo "scale=2; $(rate "$windows" encoder-edges) / $(rate "$linux" encoder-edges)" | bc)"
