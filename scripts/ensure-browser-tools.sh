#!/usr/bin/env bash
# Installs what the panel's browser test needs when it is missing: Debian's
# chromium and Node.js with npm, then puppeteer-core from the npm registry
# as tests/panel/package-lock.json pins it (again when the lock changed).
# Another apt-get holding the package lock is waited for, up to 10 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    wait_lock=(-o DPkg::Lock::Timeout=600)
    "${sudo_cmd[@]}" apt-get "${wait_lock[@]}" update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get "${wait_lock[@]}" install -y -q --no-upgrade "${missing[@]}" </dev/null
fi

modules=tests/panel/node_modules
if [ ! -f "$modules/.package-lock.json" ] ||
    ! cmp -s tests/panel/package-lock.json "$modules/.kov-installed-lock"; then
    (cd tests/panel && npm ci --no-audit --no-fund --loglevel=error </dev/null)
    cp tests/panel/package-lock.json "$modules/.kov-installed-lock"
fi
