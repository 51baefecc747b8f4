#!/usr/bin/env bash
# Checks a driver library's Linux binary interface: its dynamic symbol table
# defines exactly the names its .def file exports, it names libUlvexSDK.so as
# needed, and the SDK entries it leaves undefined are exactly the expected ones.
# usage: check_elf_library.sh LIBRARY DEF_FILE EXPECTED_SDK_IMPORT...
set -euo pipefail
library=$1 def=$2
shift 2

fail() { echo "FAIL: $*"; exit 1; }

expected=$(awk '/^EXPORTS/{e=1;next} e && NF{print $1}' "$def" | sort)
defined=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
[ "$expected" = "$defined" ] || fail "exports differ from $def:
$(diff <(echo "$expected") <(echo "$defined") || true)"

readelf -d "$library" | grep -q 'NEEDED.*\[libUlvexSDK\.so\]' || fail "libUlvexSDK.so is not needed"

imports=$(nm -D --undefined-only "$library" | awk '{print $2}' | grep '^_kov_' | sort || true)
wanted=$(printf '%s\n' "$@" | sort)
[ "$imports" = "$wanted" ] || fail "SDK imports are [$imports], expected [$wanted]"

echo "$(basename "$library"): $(echo "$defined" | wc -l) exports, SDK imports: $(echo $imports)"
