#!/usr/bin/env bash
# Builds the libraries and the simulated backplane, then runs the example
# program in the caller's working folder (where its VCD file goes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

(
    cd "$root"
    bash scripts/ensure-host-tools.sh
    cmake --preset linux-release >/dev/null
    cmake --build --preset linux-release --target kov_demo >/dev/null
)
"$root/build/linux-release/examples/kov_demo" "$@"
