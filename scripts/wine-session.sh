#!/usr/bin/env bash
# Starts or stops the wineserver of the Windows tests' wine prefix.
#   wine-session.sh start   create the prefix if needed, start a persistent
#                           server detached from the caller's streams
#   wine-session.sh stop    stop that server and every wine process under it
# WINEPREFIX (and WINEARCH, WINEDEBUG, ...) come from the caller. What wine
# prints goes to $WINEPREFIX/session.log, never to the caller's streams: a
# wine process holding them open would keep CTest waiting.
#
# With KOV_WINE_SESSION=held the caller (scripts/test.sh) has started the
# session itself, booting the prefix while the Windows build runs, and stops
# it after the suite: then start only checks that it is up, and stop leaves
# it be.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix of the tests}"
wineserver=${KOV_WINESERVER:-wineserver}
log=$WINEPREFIX/session.log
ready=$WINEPREFIX/session.ready
held=${KOV_WINE_SESSION:-}

stop_server() {
    "$wineserver" -k </dev/null >>"$log" 2>&1 || true
    "$wineserver" -w </dev/null >>"$log" 2>&1 || true
}

case "${1:-}" in
start)
    if [ "$held" = held ] && [ -e "$ready" ]; then
        exit 0
    fi
    mkdir -p "$WINEPREFIX"
    rm -f "$ready"
    : >"$log"
    # A server left from an interrupted run goes first, so that the one the
    # tests use is detached from every pipe.
    stop_server
    # Creating a prefix has been seen to fail once in a while on a busy
    # machine; a second attempt from a stopped server succeeds.
    for _ in 1 2 3; do
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            if "$wineserver" -p </dev/null >>"$log" 2>&1; then
                started=1
                break
            fi
            sleep 0.5
        done
        if [ -n "${started:-}" ] && wine wineboot --init </dev/null >>"$log" 2>&1; then
            booted=1
            break
        fi
        echo "wine-session: attempt failed, retrying" >>"$log"
        started=
        stop_server
    done
    if [ -z "${booted:-}" ]; then
        echo "wine-session: cannot start wine in $WINEPREFIX:" >&2
        cat "$log" >&2
        exit 1
    fi
    : >"$ready"
    ;;
stop)
    if [ "$held" = held ]; then
        exit 0
    fi
    mkdir -p "$WINEPREFIX"
    rm -f "$ready"
    stop_server
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
