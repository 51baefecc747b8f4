#!/usr/bin/env bash
# The bash completion and the manual page kovctl writes from its command
# tables: the completion completes groups, commands, names, options and
# files as the table gives them, anywhere on the line, and the manual page
# formats without a warning and has every group.
# usage: check_reference.sh COMPLETION MANUAL
set -euo pipefail
completion=$1 manual=$2
# shellcheck source=/dev/null
source "$completion"

expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _kovctl || true
    local got="${COMPREPLY[*]}"
    if [ "$got" != "$want" ]; then
        echo "completing '$*': got '$got', want '$want'" >&2
        exit 1
    fi
}

expect "pwm" kovctl pw
expect "scan script serve shell sim status" kovctl s
expect "cw-ccw" kovctl enc mode 4 0 c
expect "trace trace-capacity trace-clear trace-enable trace-settings trigger" kovctl --json sim tr
expect "--count --csv" kovctl watch enc 4 0 --c
expect "" kovctl pwm duty 2
expect "firmware" kovctl --session bench.state pwm fi
expect "--owner --owner-idle" kovctl --ow
# Options and their values anywhere on the line, in each form: the value is
# never taken for the group (bash splits --name=VALUE at the =).
expect "firmware" kovctl -s bench.state pwm fi
expect "firmware" kovctl --session=bench.state pwm fi
expect "firmware" kovctl --session = bench.state pwm fi
expect "firmware" kovctl -j --owner-idle 90s pwm fi
expect "firmware" kovctl -js bench.state pwm fi
expect "firmware" kovctl -qs bench.state -i10s pwm fi
expect "pwm" kovctl -- pw
expect "pwm" kovctl help pw
expect "duty duty-count duty-deci duty-float" kovctl help pwm du
expect "" kovctl help pwm duty ""
expect "" kovctl help script ""
expect "burst" kovctl pwm count-mode -q 2 0 b
expect "--count --csv" kovctl watch di 2 -i 10 --c
expect "--count --csv" kovctl watch di --interval=1s 2 --c
# A command's own options after its name, and none after --.
expect "--allow-remote --allow-remote-writes" kovctl serve --al
expect "--rate --read-only" kovctl serve --port 0 --r
expect "" kovctl watch di -- --c
expect "" kovctl watch di 2 --interval ""
expect "" kovctl serve --rate=
# Files where the table says a file: operands and option values.
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/commission.kov" "$files/capture.vcd"
cd "$files"
expect "capture.vcd commission.kov" kovctl script ""
expect "commission.kov" kovctl --json script co
expect "capture.vcd" kovctl sim vcd ca
expect "capture.vcd commission.kov" kovctl --session ""
expect "commission.kov" kovctl -s co
expect "commission.kov" kovctl -js co
expect "commission.kov" kovctl --session=co
expect "commission.kov" kovctl --new-session = co
expect "capture.vcd" kovctl serve --token-file ca
cd - >/dev/null

warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1)
if [ -n "$warnings" ]; then
    echo "the manual page: $warnings" >&2
    exit 1
fi
# The NAME line as whatis and apropos index it.
if ! lexgrog "$manual" | grep -qF -- '"kovctl - '; then
    echo "the manual page's NAME line is not one lexgrog reads: $(lexgrog "$manual" 2>&1)" >&2
    exit 1
fi
text=$(groff -man -Tutf8 "$manual" 2>/dev/null | sed 's/.\x08//g')
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES \
    "SEE ALSO" "pwm: kov_Varnel" "enc: kov_Ostrin" "watch:" "plan:" "status:" "sim:" \
    "kovctl sim stick SLOT AXIS LINE=0|1...|none" "--session FILE" "--version" "--keep-going" \
    "Ctrl-C ended a long sim advance or a script" "-q, --quiet"; do
    if ! grep -qF -- "$section" <<<"$text"; then
        echo "the manual page lacks '$section'" >&2
        exit 1
    fi
done
# serve's option list as tagged paragraphs: each option opens a line of its
# own, its text not run into the next option's column.
for option in "--port N" "--token-file FILE" "--allow-remote-writes"; do
    if ! grep -qE -- "^ +$option\$" <<<"$text"; then
        echo "the manual page's serve options are reflowed: no line '$option'" >&2
        exit 1
    fi
done
echo "completion and manual page as expected"
