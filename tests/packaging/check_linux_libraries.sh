#!/usr/bin/env bash
# check_linux_libraries.sh PREFIX: the installed drivers and helpers carry
# the versioned SONAME libX.so.1 with the links libX.so -> libX.so.1 ->
# libX.so.<version>, the simulated SDK keeps libUlvexSDK.so; each library
# is stripped and names its debug file in lib/.debug/, which holds the
# debug information.
set -euo pipefail
lib=$1/lib
version=1.0.0.6
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
sections() { readelf -S --wide "$1" | grep -oE '\.(debug_info|gnu_debuglink|symtab)\b' | sort -u | tr '\n' ' '; }

for base in kov_Varnel kov_Ostrin kov_helpers; do
    real=lib$base.so.$version
    [ "$(readlink "$lib/lib$base.so")" = "lib$base.so.1" ] || fail "lib$base.so does not link to lib$base.so.1"
    [ "$(readlink "$lib/lib$base.so.1")" = "$real" ] || fail "lib$base.so.1 does not link to $real"
    soname=$(readelf -d "$lib/$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "lib$base.so.1" ] || fail "$real has the SONAME '$soname'"
done
soname=$(readelf -d "$lib/libUlvexSDK.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libUlvexSDK.so ] || fail "libUlvexSDK.so has the SONAME '$soname'"

for file in libkov_Varnel.so.$version libkov_Ostrin.so.$version libkov_helpers.so.$version \
    libUlvexSDK.so; do
    [ "$(sections "$lib/$file")" = ".gnu_debuglink " ] ||
        fail "$file is not stripped with a debug link: $(sections "$lib/$file")"
    debug=$lib/.debug/$file.debug
    [ -f "$debug" ] && [[ "$(sections "$debug")" == *.debug_info* ]] ||
        fail "no debug information in lib/.debug/$file.debug"
    [ "$(readelf -p .gnu_debuglink "$lib/$file" | grep -o "$file.debug")" = "$file.debug" ] ||
        fail "$file names another debug file"
done
echo "Linux libraries: versioned names, stripped, debug files in lib/.debug"
