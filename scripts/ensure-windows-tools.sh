#!/usr/bin/env bash
# Installs the Windows build's tools from Debian's packages when any is
# missing: mingw-w64 for i686, wine with its 32-bit part to run the tests,
# python3 and clang for the checks of the DLLs and headers, LLVM's dlltool
# for the MSVC import libraries, clang 14 and lld for the MSVC-ABI program;
# Debian's python3 with setuptools and wheel for the win32 wheel, and Mono's
# compiler for the .NET assembly of the zip. Another apt-get holding the
# package lock is waited for, up to 10 minutes.
set -euo pipefail

installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing=()
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-i686)
command -v i686-w64-mingw32-windres >/dev/null 2>&1 || missing+=(binutils-mingw-w64-i686)
command -v i686-w64-mingw32-dlltool >/dev/null 2>&1 || missing+=(binutils-mingw-w64-i686)
command -v wine >/dev/null 2>&1 || missing+=(wine)
installed wine32:i386 || missing+=(wine32:i386)
command -v python3 >/dev/null 2>&1 || missing+=(python3)
command -v clang >/dev/null 2>&1 || missing+=(clang)
command -v llvm-dlltool-14 >/dev/null 2>&1 || missing+=(llvm-14)
command -v clang-14 >/dev/null 2>&1 || missing+=(clang-14)
command -v lld-link-14 >/dev/null 2>&1 || missing+=(lld-14)
installed python3-setuptools || missing+=(python3-setuptools)
installed python3-wheel || missing+=(python3-wheel)
command -v mcs >/dev/null 2>&1 || missing+=(mono-mcs)

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo_cmd[@]}" dpkg --add-architecture i386
    fi
    wait_lock=(-o DPkg::Lock::Timeout=600)
    "${sudo_cmd[@]}" apt-get "${wait_lock[@]}" update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get "${wait_lock[@]}" install -y -q --no-upgrade "${missing[@]}" </dev/null
fi
