#!/usr/bin/env bash
# Installs the host build's tools from Debian's packages when any is missing.
#   ensure-host-tools.sh             everything the build and its tests use
#   ensure-host-tools.sh --example   only what building the example needs
#                                    (scripts/run-example.sh)
# Another apt-get or an unattended upgrade holding the package lock is
# waited for, up to 10 minutes (then apt-get fails with "Could not get
# lock"; run the command again once that one is done).
set -euo pipefail

example_only=false
[ "${1:-}" = --example ] && example_only=true

missing=()
need_package() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$1")
}
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ -f /usr/include/boost/beast.hpp ] || missing+=(libboost-dev)
# kovctl's results and the panel's requests are JSON (header-only).
[ -f /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
# kovctl's shell: line editing.
[ -f /usr/include/editline/readline.h ] || missing+=(libedit-dev)

if ! $example_only; then
    command -v clang++ >/dev/null 2>&1 || missing+=(clang) # the tsan preset
    [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
    # vcd2fst and fst2vcd: the example's waveform is read through GTKWave
    # too; sigrok-cli reads it whole with the simulator's vcd_counts=bits.
    command -v vcd2fst >/dev/null 2>&1 || missing+=(gtkwave)
    command -v sigrok-cli >/dev/null 2>&1 || missing+=(sigrok-cli)
    # tmux drives kovctl's shell in its test.
    command -v tmux >/dev/null 2>&1 || missing+=(tmux)
    # The simulator's speed natively on i686 beside x86-64 (bench/sim/run-i686.sh).
    need_package g++-multilib
    # The check of kovctl's manual page formats it, and reads its NAME line
    # as man-db's index (lexgrog) does.
    command -v groff >/dev/null 2>&1 || missing+=(groff-base)
    command -v lexgrog >/dev/null 2>&1 || missing+=(man-db)
    # The language bindings: Debian's own python3 with pytest, venv, pip,
    # setuptools and wheel (the wheels are built offline) and matplotlib;
    # Mono and NUnit for .NET.
    for package in python3-pytest python3-venv python3-pip python3-setuptools python3-wheel \
        python3-matplotlib mono-devel nunit-console libnunit-cil-dev; do
        need_package "$package"
    done
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing from Debian's packages: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    wait_lock=(-o DPkg::Lock::Timeout=600)
    "${sudo_cmd[@]}" apt-get "${wait_lock[@]}" update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get "${wait_lock[@]}" install -y -q "${missing[@]}" </dev/null
fi
