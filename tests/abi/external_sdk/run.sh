#!/usr/bin/env bash
# Builds, outside the project's targets, an SDK stub and an application
# against the installed header and library, runs the application with the
# stub found first, and compares every access it made.
# usage: run.sh CC WORK_DIR DRIVER_LIBRARY_DIR INCLUDE_DIRS CFLAGS
set -euo pipefail
cc=$1 work=$2 libdir=$3 includes=$4 cflags=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/sdk"
include_flags=()
for dir in $includes; do include_flags+=("-I$dir"); done
# shellcheck disable=SC2086
"$cc" $cflags -shared -fPIC -o "$work/sdk/libUlvexSDK.so" "$here/stub_sdk.c"
# shellcheck disable=SC2086
"$cc" $cflags "${include_flags[@]}" -o "$work/drive_pwm" "$here/drive_pwm.c" \
    -L"$libdir" -lkov_Varnel -Wl,-rpath-link,"$work/sdk"
LD_LIBRARY_PATH="$work/sdk:$libdir" "$work/drive_pwm" > "$work/actual.txt"
diff -u "$here/expected.txt" "$work/actual.txt"
echo "external SDK saw exactly the expected accesses"
