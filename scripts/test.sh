#!/usr/bin/env bash
# Builds everything and runs every test suite: the host's (linux preset),
# the threaded ones again under ThreadSanitizer (tsan preset), then the
# 32-bit Windows one under wine (windows preset), then the release archives
# and the programs application developers build from them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-host-tools.sh
bash scripts/ensure-windows-tools.sh
bash scripts/ensure-browser-tools.sh

cmake --preset linux
cmake --build --preset linux
ctest --preset linux

# The stress test and the simulator's tests again under ThreadSanitizer
# (clang), with address randomisation off where the kernel allows it: some
# kernels randomise more widely than this ThreadSanitizer can map.
cmake --preset tsan
cmake --build --preset tsan
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_aslr=(setarch "$(uname -m)" -R)
fi
"${no_aslr[@]}" ctest --preset tsan

# Wine runs in a prefix of its own, never the user's ~/.wine, and quietly,
# with the environment the suite's tests give it.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cmake --preset windows -DKOV_WINEPREFIX="$WINEPREFIX"
# One wine session for the Windows suite and the packages' programs: the
# prefix boots while the Windows build runs, and their own session steps
# find it up.
bash scripts/wine-session.sh start &
session=$!
trap 'wait "$session" 2>/dev/null || true; bash scripts/wine-session.sh stop' EXIT
cmake --build --preset windows
wait "$session"
KOV_WINE_SESSION=held ctest --preset windows

KOV_WINE_SESSION=held bash scripts/test-packages.sh
