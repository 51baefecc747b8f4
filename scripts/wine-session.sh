#!/usr/bin/env bash
# Starts or stops the wineserver of the Windows tests' wine prefix.
#   wine-session.sh start   create the prefix if needed, start a persistent
#                           server detached from the caller's streams
#   wine-session.sh stop    stop that server and every wine process under it
# WINEPREFIX (and WINEARCH, WINEDEBUG, ...) come from the caller.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix of the tests}"
wineserver=${KOV_WINESERVER:-wineserver}

case "${1:-}" in
start)
    mkdir -p "$WINEPREFIX"
    # A server left over from an interrupted run is stopped first, so the one
    # that runs the tests is detached from every pipe.
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    "$wineserver" -p </dev/null >/dev/null 2>&1
    wine wineboot --init </dev/null >/dev/null 2>&1
    ;;
stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
