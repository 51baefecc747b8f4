#!/usr/bin/env bash
# Installs the host build's tools from Debian's packages when any is missing.
set -euo pipefail

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v clang++ >/dev/null 2>&1 || missing+=(clang) # the tsan preset
command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
[ -f /usr/include/boost/beast.hpp ] || missing+=(libboost-dev)
# kovctl's results and the panel's requests are JSON (header-only).
[ -f /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
# vcd2fst and fst2vcd: the example's waveform is read through GTKWave too.
command -v vcd2fst >/dev/null 2>&1 || missing+=(gtkwave)
# kovctl's shell: line editing, and tmux to drive it in its test.
[ -f /usr/include/editline/readline.h ] || missing+=(libedit-dev)
command -v tmux >/dev/null 2>&1 || missing+=(tmux)
# The check of kovctl's manual page formats it.
command -v groff >/dev/null 2>&1 || missing+=(groff-base)
# The language bindings' tests: Debian's own python3 with pytest, venv, pip
# and matplotlib; Mono and NUnit for .NET.
for package in python3-pytest python3-venv python3-pip python3-setuptools python3-matplotlib \
    mono-devel nunit-console libnunit-cil-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
