#!/usr/bin/env bash
# clang-tidy and cppcheck over the libraries, the simulator, the tools, the
# fuzz target and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-host-tools.sh

for tool in clang-tidy cppcheck; do
    command -v "$tool" >/dev/null 2>&1 || missing="${missing:-} $tool"
done
if [ -n "${missing:-}" ]; then
    # Another apt-get holding the package lock is waited for, up to 10 minutes.
    apt-get -o DPkg::Lock::Timeout=600 update -q &&
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q $missing
fi

# The DLL entry point, the proxy's *_win32.cpp, kovctl's tick count for XP
# and the tools' *_windows.cpp are Windows-only: a host build has no compile
# command for them (nor windows.h).
build=build/static-checks
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKOV_BUILD_TESTS=OFF >/dev/null
# The trace proxies' export parts are generated, one from the built simulator.
cmake --build "$build" --target kov_trace_proxy_exports kov_trace_proxy_sim_exports -- -j4 >/dev/null

mapfile -t sources < <(git ls-files 'backplane/*.cpp' 'pwm/*.cpp' 'encoder/*.cpp' 'sim/*.cpp' 'proxy/*.cpp' 'tools/*.cpp' \
    'helpers/*.cpp' 'fuzz/*.cpp' 'bench/*.cpp' ':!abi/dll_entry.cpp' ':!proxy/src/*_win32.cpp' \
    ':!tools/kovctl/xp_tick_count.cpp' \
    ':!tools/*_windows.cpp')
echo "clang-tidy: ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null

# The Windows-only sources, and the Windows side of those with both, as the
# Windows build compiles them: its compile commands, clang aimed at mingw's
# headers. GCC's -fno-keep-inline-dllexport and -Wno-restrict are unknown to
# clang and dropped.
bash scripts/ensure-windows-tools.sh
wbuild=build/static-checks-windows
cmake -S . -B "$wbuild" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKOV_BUILD_TESTS=OFF >/dev/null
mkdir -p "$wbuild/tidy"
sed -e 's/ -fno-keep-inline-dllexport//g; s/ -Wno-restrict//g' "$wbuild/compile_commands.json" \
    >"$wbuild/tidy/compile_commands.json"
gcc_dir=$(dirname "$(i686-w64-mingw32-g++-posix -print-libgcc-file-name)")
mingw=(--extra-arg=--target=i686-w64-mingw32 --extra-arg=-nostdinc)
for dir in "$gcc_dir/include/c++" "$gcc_dir/include/c++/i686-w64-mingw32" \
    "$gcc_dir/include/c++/backward" "$(clang++ -print-resource-dir)/include" \
    /usr/i686-w64-mingw32/include; do
    mingw+=(--extra-arg=-isystem"$dir")
done
mapfile -t windows < <(
    git ls-files 'abi/dll_entry.cpp' 'proxy/src/*_win32.cpp' 'tools/kovctl/xp_tick_count.cpp' \
        'tools/*_windows.cpp'
    git grep -l '_WIN32' -- 'backplane/*.cpp' 'pwm/*.cpp' 'encoder/*.cpp' 'sim/*.cpp' 'proxy/*.cpp' \
        'tools/*.cpp' 'helpers/*.cpp' 'bench/*.cpp' ':!tools/kovctl/serve/*' ':!*_windows.cpp' \
        ':!*_win32.cpp'
)
echo "clang-tidy, Windows: ${#windows[@]} files"
printf '%s\n' "${windows[@]}" |
    xargs -P "$(nproc)" -n 2 clang-tidy -p "$wbuild/tidy" --quiet "${mingw[@]}" 2>/dev/null
# The panel's files include Asio, whose Windows thread start the analyzer
# misreads as a use after free, and whose mingw socket macros carry a
# lower-case l; both are in the library's headers, not ours.
mapfile -t panel < <(git grep -l '_WIN32' -- 'tools/kovctl/serve/*.cpp')
printf '%s\n' "${panel[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$wbuild/tidy" --quiet "${mingw[@]}" \
        --checks=-clang-analyzer-cplusplus.NewDelete,-cert-dcl16-c 2>/dev/null

echo "cppcheck"
cppcheck --project="$build/compile_commands.json" --enable=warning,style,performance,portability \
    --inline-suppr --error-exitcode=1 --quiet -j "$(nproc)" \
    --suppress=missingIncludeSystem --suppress=unmatchedSuppression \
    -i "$build" -i tests -i /usr/src/googletest
echo "static checks clean"
