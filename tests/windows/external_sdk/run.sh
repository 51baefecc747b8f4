#!/usr/bin/env bash
# Builds the application of app.c apart from the project, as an application
# developer would, and runs it under wine:
#   - the project installed into a folder of its own (cmake --install);
#   - the stub SDK built as the application's own UlvexSDK.dll;
#   - an import library per driver made from its installed .def;
#   - the application, the stub and the installed driver DLLs in one folder,
#     without the project's simulator.
# usage: run.sh BUILD_DIR WORK_DIR DRIVER...
# KOV_CC, KOV_DLLTOOL and KOV_WINE name the tools; the wine environment comes
# from the caller.
set -euo pipefail
build=$1
work=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
cc=${KOV_CC:?} dlltool=${KOV_DLLTOOL:?} wine=${KOV_WINE:?}

rm -rf "$work"
mkdir -p "$work/app"
cmake --install "$build" --prefix "$work/installed" >/dev/null

"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror -O2 -shared -static-libgcc \
    -o "$work/app/UlvexSDK.dll" "$here/stub_sdk.c" "$here/stub_sdk.def" \
    -Wl,--out-implib,"$work/libstub_sdk.a"

defines=()
import_libs=()
for driver in "$@"; do
    "$dlltool" -d "$work/installed/lib/$driver.def" -l "$work/lib$driver.a"
    cp "$work/installed/bin/$driver.dll" "$work/app/"
    defines+=("-DWITH_$driver")
    import_libs+=("$work/lib$driver.a")
done

"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror -O2 -static "${defines[@]}" \
    -I"$work/installed/include" -I"$here" -o "$work/app/app.exe" "$here/app.c" \
    "${import_libs[@]}" "$work/libstub_sdk.a"

cd "$work/app"
"$wine" app.exe
