#!/usr/bin/env bash
# Builds everything and runs every test suite: the host's (linux preset),
# then the 32-bit Windows one under wine (windows preset).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-host-tools.sh
bash scripts/ensure-windows-tools.sh

cmake --preset linux
cmake --build --preset linux
ctest --preset linux

# Wine runs in a prefix of its own, never the user's ~/.wine, and quietly,
# with the environment the suite's tests give it.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cmake --preset windows -DKOV_WINEPREFIX="$WINEPREFIX"
# One wine session for the whole suite: the prefix boots while the Windows
# build runs, and the suite's own session tests find it up.
bash scripts/wine-session.sh start &
session=$!
trap 'wait "$session" 2>/dev/null || true; bash scripts/wine-session.sh stop' EXIT
cmake --build --preset windows
wait "$session"
KOV_WINE_SESSION=held ctest --preset windows
