#!/usr/bin/env bash
# Draws the timing diagrams in docs/images: runs the Python example
# (bindings/python/examples/kov_demo.py, shown in docs/python.md) there,
# against an optimised build of the libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

bash scripts/ensure-host-tools.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target kov_python
cd docs/images
env -u KOV_LIBRARY_PATH -u ULVEX_SIM_CONFIG PYTHONPATH="$root/build/linux-release/bindings/python" \
    /usr/bin/python3 "$root/bindings/python/examples/kov_demo.py"
