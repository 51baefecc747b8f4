#!/usr/bin/env bash
# Builds the libraries and the simulated backplane, then runs the example program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-host-tools.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target kov_demo >/dev/null
./build/linux-release/examples/kov_demo "$@"
