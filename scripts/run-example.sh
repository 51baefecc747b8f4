#!/usr/bin/env bash
# Builds the libraries and the simulated backplane, then runs the example
# program in the caller's working folder (where its VCD file goes). It
# installs only what that build needs, and says what it is doing: a cold
# build takes a while.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

step() { echo "run-example: $*" >&2; }
(
    cd "$root"
    bash scripts/ensure-host-tools.sh --example
    mkdir -p build
    log=build/run-example.log
    step "configuring build/linux-release"
    cmake --preset linux-release >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    step "building the example, the drivers and the simulated backplane"
    # The build's own progress, a line a target, without the compiler's.
    if ! cmake --build --preset linux-release --target kov_demo 2>&1 | tee -a "$log" |
        { grep --line-buffered -E '^\[ *[0-9]+%\] Built target' >&2 || true; }; then
        cat "$log" >&2
        exit 1
    fi
    step "running build/linux-release/examples/kov_demo"
)
"$root/build/linux-release/examples/kov_demo" "$@"
