#!/usr/bin/env bash
# The release archives and what application developers build from them:
# makes the Linux tarball (linux-release preset) and the Windows zip
# (windows preset) with CPack, checks each archive's name and list of files
# (tests/packaging/layouts/, links included), the links of its guides and,
# on Linux, its libraries' names, stripping and debug files; unpacks it, and
# builds and runs the programs of tests/consumers by every route of the
# guides (Windows programs under wine; Python and .NET from the archive's
# wheel and assembly); then the guides' commands as written
# (tests/guides/run_guides.py). Run by scripts/test.sh; runs alone as well.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-host-tools.sh
bash scripts/ensure-windows-tools.sh

version=1.0.0.6
work=$PWD/build/packages-test
rm -rf "$work"
mkdir -p "$work"

# package PRESET LAYOUT ARCHIVE: makes ARCHIVE in build/PRESET/packages,
# unpacks it into $work/LAYOUT and compares its files with the layout list.
package() {
    local preset=$1 layout=$2 archive=$3
    local build=$PWD/build/$preset
    rm -rf "$build/packages"
    (cd "$build" && cpack >"$work/cpack-$layout.log")
    if [ ! -f "$build/packages/$archive" ]; then
        echo "FAIL: no $archive; CPack made: $(ls "$build/packages")" >&2
        exit 1
    fi
    mkdir -p "$work/$layout"
    (cd "$work/$layout" && cmake -E tar xf "$build/packages/$archive")
    local top=$work/$layout/${archive%.tar.gz}
    top=${top%.zip}
    if ! diff -u "tests/packaging/layouts/$layout.txt" \
        <(cd "$top" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/$layout.diff"; then
        echo "FAIL: $archive differs from tests/packaging/layouts/$layout.txt:" >&2
        cat "$work/$layout.diff" >&2
        exit 1
    fi
    echo "archive $archive: $(stat -c %s "$build/packages/$archive") bytes," \
        "$(wc -l <"tests/packaging/layouts/$layout.txt") files as listed"
    /usr/bin/python3 tests/packaging/check_doc_links.py "$top/share/doc/kov"
}

cmake --preset linux-release >/dev/null
cmake --build --preset linux-release >/dev/null
package linux-release linux "kov-$version-linux-x86_64.tar.gz"
bash tests/packaging/check_linux_libraries.sh "$work/linux/kov-$version-linux-x86_64"
bash tests/consumers/run.sh linux "$work/linux/kov-$version-linux-x86_64" "$work/linux-programs"

export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
cmake --preset windows -DKOV_WINEPREFIX="$WINEPREFIX" >/dev/null
cmake --build --preset windows >/dev/null
package windows win32 "kov-$version-win32.zip"
bash scripts/wine-session.sh start
trap 'bash scripts/wine-session.sh stop' EXIT
for route in mingw msvc; do
    bash tests/consumers/run.sh "$route" "$work/win32/kov-$version-win32" "$work/$route-programs"
done
# Last, every guide's marked commands as written, as a newcomer runs them.
/usr/bin/python3 tests/guides/run_guides.py . "$PWD/build/guides-test"
echo "release archives, programs built from them and the guides' commands: all passed"
