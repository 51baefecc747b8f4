#!/usr/bin/env bash
# Wall time of the README's test command's two halves, side by side: the
# host suite (ctest --preset linux) and the Windows suite under wine (ctest
# --preset windows), each at its preset's -j, once with the wine session
# held across the suite as scripts/test.sh holds it and once with the
# suite's own session tests booting and stopping wine. Run after
# scripts/test.sh has built both presets. Prints seconds and ratios.
set -euo pipefail
cd "$(dirname "$0")/../.."
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

host=$(seconds ctest --preset linux)
own=$(seconds ctest --preset windows)
bash scripts/wine-session.sh start
held=$(KOV_WINE_SESSION=held seconds ctest --preset windows)
bash scripts/wine-session.sh stop
printf 'host suite: %.2f s\n' "$host"
printf 'windows suite, session held: %.2f s (%.2f x the host suite)\n' "$held" "$(echo "$held / $host" | bc -l)"
printf 'windows suite, its own session: %.2f s (%.2f x the host suite)\n' "$own" "$(echo "$own / $host" | bc -l)"
