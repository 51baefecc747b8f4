#!/usr/bin/env bash
# Builds an application developer's programs (app.c, app.cpp; msvc/) outside
# the project, from an install or unpacked release archive PREFIX, by every
# route the application guide gives, and runs them against the simulated
# backplane. Each program prints its checks and ends with "all checks passed".
#   run.sh linux PREFIX WORK   CMake find_package, pkg-config, the plain gcc
#                              line; run without LD_LIBRARY_PATH; the
#                              installed kovctl; the wheel in a plain venv;
#                              the C# sources and a program on the assembly
#   run.sh mingw PREFIX WORK   the same with mingw-w64 and the installed
#                              toolchain file, run under wine; kovctl.exe,
#                              also by kovctl-sim.cmd alone; the win32 wheel
#   run.sh msvc PREFIX WORK    clang for i686-pc-windows-msvc and lld-link
#                              against the .lib files, no C run-time, by
#                              hand and through the CMake package (clang-cl)
# Windows programs find the DLLs through WINEPATH (PREFIX/bin and
# PREFIX/simulator), as a PC program would through PATH; the wine
# environment and session come from the caller.
set -euo pipefail
route=$1
prefix=$(cd "$2" && pwd)
work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Only what the route names may reach the programs.
unset LD_LIBRARY_PATH ULVEX_SIM_CONFIG PKG_CONFIG_PATH CMAKE_PREFIX_PATH
warnings=(-Wall -Wextra -Wpedantic -Werror)

# run NAME PROGRAM...: runs it, output to a file (wine keeps pipes open).
run() {
    local name=$1
    shift
    local out=$work/$name.out
    if ! "$@" >"$out" 2>&1 || [ "$(tail -n 1 "$out" | tr -d '\r')" != "all checks passed" ]; then
        echo "FAIL: $route $name" >&2
        cat "$out" >&2
        exit 1
    fi
    echo "passed: $route $name"
}

# run_kovctl KOVCTL...: the installed kovctl starts and drives the simulated
# PWM module (its last line is the driver's status).
run_kovctl() {
    local out=$work/kovctl.out
    if ! "$@" pwm duty 2 0 1000 25 >"$out" 2>&1 ||
        [ "$(tail -n 1 "$out" | tr -d '\r')" != "status: 0 OK" ]; then
        echo "FAIL: $route installed kovctl" >&2
        cat "$out" >&2
        exit 1
    fi
    echo "passed: $route installed kovctl"
}

windows_path() {
    local p=${1//\//\\}
    echo "Z:$p"
}

case "$route" in
linux)
    cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log"
    cmake --build "$work/cmake" >>"$work/cmake.log"
    run cmake_c "$work/cmake/app_c"
    run cmake_cpp "$work/cmake/app_cpp"

    export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
    read -ra flags_c <<<"$(pkg-config --cflags --libs kov_Varnel kov_Ostrin kov_helpers_shared UlvexSDK)"
    read -ra flags_cpp <<<"$(pkg-config --cflags --libs kov_Varnel kov_helpers)"
    gcc -std=c11 "${warnings[@]}" "$here/app.c" "${flags_c[@]}" -o "$work/pkg_c"
    g++ -std=c++17 "${warnings[@]}" "$here/app.cpp" "${flags_cpp[@]}" -o "$work/pkg_cpp"
    run pkg-config_c "$work/pkg_c"
    run pkg-config_cpp "$work/pkg_cpp"

    gcc -std=c11 "${warnings[@]}" "$here/app.c" -I"$prefix/include" -L"$prefix/lib" \
        -Wl,-rpath,"$prefix/lib" -lkov_Varnel -lkov_Ostrin -lkov_helpers -lUlvexSDK -o "$work/plain_c"
    g++ -std=c++17 "${warnings[@]}" "$here/app.cpp" -I"$prefix/include" -L"$prefix/lib" \
        -Wl,-rpath,"$prefix/lib" -lkov_Varnel -lkov_helpers -o "$work/plain_cpp"
    run plain_c "$work/plain_c"
    run plain_cpp "$work/plain_cpp"

    # The C++ header says what it needs.
    if g++ -std=c++14 -fsyntax-only -I"$prefix/include" "$here/app.cpp" 2>"$work/cxx14.err" ||
        ! grep -q "kov_helpers.hpp needs C++17 or later" "$work/cxx14.err"; then
        echo "FAIL: kov_helpers.hpp under C++14 does not say it needs C++17" >&2
        cat "$work/cxx14.err" >&2
        exit 1
    fi
    echo "passed: $route kov_helpers.hpp refuses C++14"
    run_kovctl "$prefix/bin/kovctl"

    # Python: the archive's wheel in a plain virtual environment, installed
    # without the network, running a script against the simulator.
    wheel=$prefix/share/kov/python/kov-1.0.0.6-py3-none-linux_x86_64.whl
    /usr/bin/python3 "$here/check_wheel.py" "$wheel" py3-none-linux_x86_64 \
        kov/libkov_Varnel.so.1 kov/libkov_Ostrin.so.1 kov/libkov_helpers.so.1 \
        kov/simulated_sdk/libUlvexSDK.so
    /usr/bin/python3 -m venv "$work/venv"
    "$work/venv/bin/python" -m pip install --quiet --no-index "$wheel"
    # Its libraries stripped and naming no folder of the build machine.
    for lib in "$work"/venv/lib/python3*/site-packages/kov/{*.so.1,simulated_sdk/*.so}; do
        if readelf -d "$lib" | grep -qE 'RPATH|RUNPATH' || readelf -S "$lib" | grep -q debug_info; then
            echo "FAIL: $route the wheel's $(basename "$lib") has a run path or debug information" >&2
            exit 1
        fi
    done
    (cd "$work" && run python "$work/venv/bin/python" "$here/app.py")

    # .NET: the shipped sources compile alone, and a program compiled
    # against the shipped assembly runs under Mono on the archive's libraries.
    mcs -nologo -warnaserror+ -target:library -out:"$work/KovFromSources.dll" \
        "$prefix/share/kov/dotnet/Kov.cs" "$prefix/share/kov/dotnet/Constants.cs"
    mcs -nologo -warnaserror+ -r:"$prefix/share/kov/dotnet/Kov.dll" -out:"$work/Demo.exe" \
        "$prefix/share/kov/dotnet/Demo.cs"
    cp "$prefix/share/kov/dotnet/Kov.dll" "$work/"
    out=$work/dotnet.out
    if ! LD_LIBRARY_PATH=$prefix/lib mono "$work/Demo.exe" >"$out" 2>&1 ||
        ! grep -q "axis 1 count 1000" "$out"; then
        echo "FAIL: $route .NET example" >&2
        cat "$out" >&2
        exit 1
    fi
    echo "passed: $route .NET example against the shipped assembly"
    ;;
mingw)
    export WINEPATH="$(windows_path "$prefix/bin");$(windows_path "$prefix/simulator")"
    wine=${KOV_WINE:-wine}
    cc=i686-w64-mingw32-gcc cxx=i686-w64-mingw32-g++
    cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/share/kov/toolchains/i686-w64-mingw32.cmake" \
        >"$work/cmake.log"
    cmake --build "$work/cmake" >>"$work/cmake.log"
    run cmake_c "$wine" "$work/cmake/app_c.exe"
    run cmake_cpp "$wine" "$work/cmake/app_cpp.exe"

    export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
    read -ra flags_c <<<"$(pkg-config --cflags --libs kov_Varnel kov_Ostrin kov_helpers_shared UlvexSDK)"
    read -ra flags_cpp <<<"$(pkg-config --cflags --libs kov_Varnel kov_helpers)"
    # C against the DLLs (kov_helpers_shared); C++ -static, the helpers from
    # their archive (kov_helpers).
    $cc -std=c11 "${warnings[@]}" "$here/app.c" "${flags_c[@]}" -o "$work/pkg_c.exe"
    $cxx -std=c++17 "${warnings[@]}" -static "$here/app.cpp" "${flags_cpp[@]}" -o "$work/pkg_cpp.exe"
    run pkg-config_c "$wine" "$work/pkg_c.exe"
    run pkg-config_cpp "$wine" "$work/pkg_cpp.exe"

    $cc -std=c11 "${warnings[@]}" "$here/app.c" -I"$prefix/include" -L"$prefix/lib" \
        -lkov_Varnel -lkov_Ostrin -lkov_helpers -lUlvexSDK -o "$work/plain_c.exe"
    $cxx -std=c++17 "${warnings[@]}" -static "$here/app.cpp" -I"$prefix/include" -L"$prefix/lib" \
        -lkov_Varnel -lkov_helpers -o "$work/plain_cpp.exe"
    run plain_c "$wine" "$work/plain_c.exe"
    run plain_cpp "$wine" "$work/plain_cpp.exe"
    run_kovctl "$wine" "$prefix/bin/kovctl.exe"

    # On a PC as the zip shows it: kovctl-sim.cmd, with nothing on the path.
    out=$work/kovctl-sim.out
    if ! WINEPATH= "$wine" cmd /c "$(windows_path "$prefix/bin/kovctl-sim.cmd")" --version \
        >"$out" 2>&1 || ! grep -q "1.0.0.6" "$out"; then
        echo "FAIL: $route kovctl-sim.cmd --version" >&2
        cat "$out" >&2
        exit 1
    fi
    echo "passed: $route kovctl-sim.cmd"

    # The win32 wheel (no Windows Python runs here): its tag and what it
    # holds, the simulated SDK in its own folder.
    /usr/bin/python3 "$here/check_wheel.py" "$prefix/share/kov/python/kov-1.0.0.6-py3-none-win32.whl" \
        py3-none-win32 kov/kov_Varnel.dll kov/kov_Ostrin.dll kov/kov_helpers.dll \
        kov/simulated_sdk/UlvexSDK.dll
    echo "passed: $route the win32 wheel"
    ;;
msvc)
    export WINEPATH="$(windows_path "$prefix/bin");$(windows_path "$prefix/simulator")"
    wine=${KOV_WINE:-wine}
    clang-14 --target=i686-pc-windows-msvc -ffreestanding -fno-stack-protector -O1 -std=c11 \
        "${warnings[@]}" -I"$prefix/include" -c "$here/msvc/app_msvc.c" -o "$work/app_msvc.obj"
    llvm-dlltool-14 -m i386 -k -d "$here/msvc/kernel32.def" -l "$work/kernel32.lib"
    lld-link-14 /NOLOGO /NODEFAULTLIB /ENTRY:start /SUBSYSTEM:CONSOLE /MACHINE:X86 \
        /OUT:"$work/app_msvc.exe" "$work/app_msvc.obj" "$prefix/lib/kov_Varnel.lib" \
        "$prefix/lib/kov_Ostrin.lib" "$prefix/lib/kov_helpers.lib" "$prefix/lib/UlvexSDK.lib" \
        "$work/kernel32.lib"
    run app_msvc "$wine" "$work/app_msvc.exe"

    # The same program through the CMake package, configured for clang-cl
    # and lld-link as an MSVC project is: its targets must name the .lib
    # files (lld-link refuses the .dll.a ones under its default /SAFESEH).
    cmake -S "$here/msvc" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=X86 -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang-cl-14 -DCMAKE_C_COMPILER_TARGET=i686-pc-windows-msvc \
        -DCMAKE_LINKER=lld-link-14 -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
        -DCMAKE_C_STANDARD_LIBRARIES= >"$work/cmake.log"
    cmake --build "$work/cmake" >>"$work/cmake.log"
    run cmake_clang-cl "$wine" "$work/cmake/app_msvc.exe"
    ;;
*)
    echo "usage: $0 linux|mingw|msvc PREFIX WORK" >&2
    exit 2
    ;;
esac
