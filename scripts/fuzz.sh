#!/usr/bin/env bash
# Builds the fuzz target (fuzz preset: clang, libFuzzer, ASan, UBSan) and
# runs it on the committed seed corpus for a bounded time. Any finding (a
# failed check, a sanitizer report, a crash, a leak, a timeout) fails the
# run; its input is kept in build/fuzz/artifacts.
#   bash scripts/fuzz.sh [seconds] [extra libFuzzer flags...]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-host-tools.sh

seconds="${1:-60}"
shift || true

if ! command -v clang++ >/dev/null 2>&1 ||
    ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q clang libclang-rt-14-dev
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target kov_fuzz

build=build/fuzz
# New inputs go to a scratch corpus; the committed seeds stay as they are.
work="$build/corpus"
artifacts="$build/artifacts"
mkdir -p "$work" "$artifacts"
# libFuzzer's progress lines go to a log; a finding prints its end.
log="$build/fuzz.log"
if ! "$build/fuzz/kov_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" "$work" fuzz/corpus 2>"$log"; then
    tail -n 60 "$log"
    echo "fuzzing found a fault; the input is in $artifacts (full log: $log)"
    exit 1
fi
grep -E '^(stat::|Done|.*calls)' "$log" || true
echo "fuzzing clean: no finding in ${seconds} s"
