#!/usr/bin/env python3
"""A long sim advance ends on Ctrl-C (SIGINT), says how far it got, and the
script ends with it.

usage: check_interrupt.py KOVCTL
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

SCRIPT = b"""sim place 2 pwm
pwm duty 2 0 1000 50
pwm start 2 0
sim advance 18446744073709551000
sim now
"""


def main():
    with tempfile.NamedTemporaryFile("wb", suffix=".kov", delete=False) as script:
        script.write(SCRIPT)
    process = subprocess.Popen([sys.argv[1], "script", script.name], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    time.sleep(1.0)
    if process.poll() is not None:
        print("kovctl ended before the interrupt:", process.returncode)
        return 1
    process.send_signal(signal.SIGINT)
    try:
        stdout, stderr = process.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        print("kovctl did not stop on SIGINT")
        return 1
    os.remove(script.name)
    text = stdout.decode()
    got = re.search(r"^> sim advance 18446744073709551000\ntime: (\d+) us\n"
                    r"interrupted: after (\d+) of 18446744073709551000 us\n\Z", text, re.M)
    if process.returncode != 130 or got is None or stderr:
        print(f"exit {process.returncode}\n{text}{stderr.decode()}")
        return 1
    if not 0 < int(got.group(2)) == int(got.group(1)):
        print("the times disagree:\n" + text)
        return 1
    print(f"interrupted after {got.group(2)} us, exit 130")
    return 0


if __name__ == "__main__":
    sys.exit(main())
