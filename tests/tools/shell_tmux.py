#!/usr/bin/env python3
"""Drives kovctl's shell in a real terminal (a tmux pane) as a person would:
completion of a command and of a name, history recalled with the arrow key
and kept in the history file, Ctrl-C ending a watch but not the shell and
giving a fresh prompt on a line of its own, and Ctrl-D ending the shell with
the last command's status. Then the shell typed at a terminal with its
output in a pipe (kovctl shell | tee): the plain reader, said in the
greeting, its prompt on the terminal and not in the log, and exit N.

usage: shell_tmux.py KOVCTL
"""
import os
import shlex
import subprocess
import sys
import tempfile
import time

# Generous: the suite runs it beside others, under the sanitizers.
WAIT_S = 30
PROMPT = "kovctl>"


class Pane:
    def __init__(self, socket, command):
        self.socket = socket
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "shell", "-x", "100", "-y",
                  "50", command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "shell")

    def wait_for(self, text, count=1):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if self.screen().count(text) >= count:
                return
            time.sleep(0.05)
        raise SystemExit(f"never saw {text!r} ({count}x); the screen:\n{self.screen()}")

    def keys(self, *args):
        self.tmux("send-keys", "-t", "shell", *args)

    def interrupt_at_prompt(self, typed):
        """Ctrl-C with typed on the prompt: the typed line stays, and a
        fresh prompt stands alone on the next line."""
        self.keys(typed)
        self.wait_for(typed)
        self.keys("C-c")
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            # Through a pipe the prompt (on standard error) may come before
            # the last result: the typed line need not follow a prompt.
            lines = [line.rstrip() for line in self.screen().splitlines() if line.strip()]
            if len(lines) >= 2 and lines[-1] == PROMPT and typed in lines[-2]:
                return
            time.sleep(0.05)
        raise SystemExit(f"no fresh prompt after Ctrl-C; the screen:\n{self.screen()}")

    def end(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def editing_shell(kovctl, home):
    pane = Pane(os.path.join(home, "tmux.sock"),
                f"env HOME={shlex.quote(home)} ULVEX_SIM_CONFIG= {shlex.quote(kovctl)}; "
                "echo shell-exit=$?; sleep 60")
    try:
        pane.wait_for("Line editing and history")
        pane.wait_for(PROMPT)
        pane.keys("pwm firm", "Tab")
        pane.wait_for("kovctl> pwm firmware")
        pane.keys("2", "Enter")
        pane.wait_for("firmware version: 1")
        pane.keys("enc mode 4 0 cw", "Tab")
        pane.wait_for("enc mode 4 0 cw-ccw")
        pane.keys("Enter")
        pane.wait_for("status: 0 OK")
        pane.keys("Up", "Up", "Enter")
        pane.wait_for("firmware version: 1", 2)
        pane.keys("watch enc 4 0 --interval 20", "Enter")
        pane.wait_for("100000 us: count 0")
        pane.keys("C-c")
        pane.interrupt_at_prompt("pwm fi")
        pane.keys("sim now", "Enter")
        pane.wait_for("time: ")
        pane.keys("C-d")
        pane.wait_for("shell-exit=0")
    finally:
        pane.end()
    with open(os.path.join(home, ".kovctl_history"), encoding="utf-8") as f:
        history = f.read()
    for line in (r"pwm\040firmware\0402", r"sim\040now"):
        if line not in history:
            raise SystemExit(f"history file lacks {line!r}:\n{history}")


def piped_shell(kovctl, home):
    log = os.path.join(home, "shell.log")
    # tee -i: Ctrl-C reaches the whole pipeline, and only kovctl should answer it.
    command = (f"env HOME={shlex.quote(home)} ULVEX_SIM_CONFIG= {shlex.quote(kovctl)} shell"
               f" | tee -i {shlex.quote(log)}; echo shell-exit=${{PIPESTATUS[0]}}; sleep 60")
    pane = Pane(os.path.join(home, "tmux-piped.sock"), f"bash -c {shlex.quote(command)}")
    try:
        pane.wait_for("Plain reader: standard output is not a terminal")
        pane.wait_for(PROMPT)
        pane.keys("pwm firmware 2", "Enter")
        pane.wait_for("firmware version: 1")
        pane.interrupt_at_prompt("pwm fi")
        pane.keys("pwm firmware 9", "Enter")
        pane.wait_for("slot must be from 0 to 7")
        pane.keys("exit 3", "Enter")
        pane.wait_for("shell-exit=3")
    finally:
        pane.end()
    with open(log, encoding="utf-8") as f:
        logged = f.read()
    if logged != "firmware version: 1\n":
        raise SystemExit(f"the log holds more than the results:\n{logged}")


def main():
    kovctl = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        editing_shell(kovctl, home)
        piped_shell(kovctl, home)
    print("shell: completion, history, Ctrl-C, Ctrl-D, the plain reader and exit N as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
