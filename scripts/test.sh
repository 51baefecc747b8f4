#!/usr/bin/env bash
# Builds everything and runs every test suite: the host's (linux preset),
# then the 32-bit Windows one under wine (windows preset), then the release
# archives and the programs application developers build from them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-host-tools.sh
bash scripts/ensure-windows-tools.sh
bash scripts/ensure-browser-tools.sh

cmake --preset linux
cmake --build --preset linux
ctest --preset linux

# Wine runs in a prefix of its own, never the user's ~/.wine, and quietly.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all
cmake --preset windows -DKOV_WINEPREFIX="$WINEPREFIX"
cmake --build --preset windows
ctest --preset windows

bash scripts/test-packages.sh
