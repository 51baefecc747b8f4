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

echo "cppcheck"
cppcheck --project="$build/compile_commands.json" --enable=warning,style,performance,portability \
    --inline-suppr --error-exitcode=1 --quiet -j "$(nproc)" \
    --suppress=missingIncludeSystem --suppress=unmatchedSuppression \
    -i "$build" -i tests -i /usr/src/googletest
echo "static checks clean"
