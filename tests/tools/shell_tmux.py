#!/usr/bin/env python3
"""Drives kovctl's shell in a real terminal (a tmux pane) as a person would:
completion of a command and of a name, history recalled with the arrow key
and kept in the history file, Ctrl-C ending a watch but not the shell, and
Ctrl-D ending the shell with exit code 0.

usage: shell_tmux.py KOVCTL
"""
import os
import shlex
import subprocess
import sys
import tempfile
import time

WAIT_S = 10


def main():
    kovctl = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        socket = os.path.join(home, "tmux.sock")

        def tmux(*args):
            return subprocess.run(["tmux", "-S", socket, *args], check=True,
                                  capture_output=True, text=True).stdout

        def screen():
            return tmux("capture-pane", "-p", "-t", "shell")

        def wait_for(text, count=1):
            deadline = time.monotonic() + WAIT_S
            while time.monotonic() < deadline:
                if screen().count(text) >= count:
                    return
                time.sleep(0.05)
            raise SystemExit(f"never saw {text!r} ({count}x); the screen:\n{screen()}")

        def keys(*args):
            tmux("send-keys", "-t", "shell", *args)

        command = (f"env HOME={shlex.quote(home)} ULVEX_SIM_CONFIG= {shlex.quote(kovctl)}; "
                   "echo shell-exit=$?; sleep 60")
        tmux("-f", "/dev/null", "new-session", "-d", "-s", "shell", "-x", "100", "-y", "50",
             command)
        try:
            wait_for("kovctl>")
            keys("pwm firm", "Tab")
            wait_for("kovctl> pwm firmware")
            keys("2", "Enter")
            wait_for("firmware version: 1")
            keys("enc mode 4 0 cw", "Tab")
            wait_for("enc mode 4 0 cw-ccw")
            keys("Enter")
            wait_for("status: 0 OK")
            keys("Up", "Up", "Enter")
            wait_for("firmware version: 1", 2)
            keys("watch enc 4 0 --interval 20", "Enter")
            wait_for("100000 us: count 0")
            keys("C-c")
            keys("sim now", "Enter")
            wait_for("time: ")
            keys("C-d")
            wait_for("shell-exit=0")
        finally:
            subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True)
        with open(os.path.join(home, ".kovctl_history"), encoding="utf-8") as f:
            history = f.read()
        for line in (r"pwm\040firmware\0402", r"sim\040now"):
            if line not in history:
                raise SystemExit(f"history file lacks {line!r}:\n{history}")
    print("shell: completion, history, Ctrl-C and Ctrl-D as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
