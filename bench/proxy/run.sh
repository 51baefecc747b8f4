#!/usr/bin/env bash
# The trace proxy's cost per access against the simulator's traced access,
# on Linux and under wine, from optimised builds of both:
#   cmake --preset linux-release && cmake --build --preset linux-release --target proxy_cost
#   cmake --preset windows && cmake --build --preset windows --target proxy_cost
#   bash bench/proxy/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

linux=$root/build/linux-release
if [ -x "$linux/bench/proxy/proxy_cost" ]; then
    echo "Linux:"
    LD_LIBRARY_PATH=$linux/proxy/simulator KOV_TRACE_SDK=$linux/sim/libUlvexSDK.so \
        KOV_TRACE_FILE=$work/proxy.txt TRACE_DIR=$work "$linux/bench/proxy/proxy_cost"
fi

windows=$root/build/windows
if [ -f "$windows/bin/proxy_cost.exe" ]; then
    echo "Windows build under wine:"
    export WINEPREFIX=${WINEPREFIX:-$windows/wineprefix} WINEARCH=win32 WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml="
    cp "$windows/bin/proxy_cost.exe" "$windows/proxy/simulator/UlvexSDK.dll" "$work/"
    (cd "$work" && KOV_TRACE_SDK="Z:${windows//\//\\}\\bin\\UlvexSDK.dll" \
        KOV_TRACE_FILE="Z:${work//\//\\}\\proxy.txt" TRACE_DIR="Z:${work//\//\\}" \
        wine proxy_cost.exe)
fi
