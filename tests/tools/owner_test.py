#!/usr/bin/env python3
"""A session's owner over several invocations, as a commissioning engineer
uses it: transcripts of kovctl runs against one owner, what a kill, a signal
or an idle time leaves, a full disk, another user.

usage: owner_test.py KOVCTL_COMMAND... -- [unittest options]
KOVCTL_PLAIN_SDK names the folder of an SDK without the simulator. A
command that ends in kovctl.exe runs the transcripts under wine; what
Windows or wine cannot show is skipped, saying why.
"""
import contextlib
import http.client
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

KOVCTL = None  # the command that runs kovctl: a list
PLAIN_SDK = None
WINDOWS = False
# A bound on waiting for what must come, so that a fault fails the test
# instead of hanging it; no result depends on it.
PATIENCE_S = 60


class Owner(unittest.TestCase):
    """Each test in a folder of its own, with its own socket folder."""

    def setUp(self):
        self.where = os.path.realpath(tempfile.mkdtemp(prefix="kovctl-owner-"))
        self.runtime = tempfile.mkdtemp(prefix="kovctl-run-")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.env.pop("ULVEX_SIM_CONFIG", None)

    def tearDown(self):
        for session in ("s.state",):
            self.kovctl("--session", session, "owner", "end")
        shutil.rmtree(self.where, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def kovctl(self, *args, stdin=b"", env=None, **extra):
        return run(list(args), stdin, cwd=self.where, env=env or self.env, **extra)

    def start(self, *args):
        return start(list(args), cwd=self.where, env=self.env)

    def alive(self, pid):
        if not WINDOWS:
            return alive(pid)
        # Windows' process ids are not the host's: asked of the owner, with
        # time between (a question is activity that an idle end waits out).
        time.sleep(1.5)
        out, _, code = self.kovctl("--session", "s.state", "--json", "owner")
        return code == 0 and json.loads(out).get("pid") == pid

    def status(self, session="s.state"):
        out, _, code = self.kovctl("--session", session, "--json", "owner")
        self.assertEqual(code, 0)
        return json.loads(out)

    def session_file(self):
        return os.path.join(self.where, "s.state")

    def saved(self, path=None):
        with open(path or self.session_file(), encoding="ascii") as f:
            return f.read()

    def clock_saved(self):
        return self.clock_of(self.session_file())

    def clock_of(self, path):
        return int(self.saved(path).splitlines()[1].split()[1])

    def wait_for(self, condition, what):
        deadline = time.monotonic() + PATIENCE_S
        while not condition():
            if time.monotonic() > deadline:
                self.fail("never happened: " + what)
            time.sleep(0.02)

    def busy_backplane(self):
        """A 10 kHz output, written to a waveform file (the null device): the
        clock's advance has work in every period. Without a file watching,
        the module would make its changes as one run at the advance's end."""
        for args in (("pwm", "duty", "2", "1", "10000", "50"), ("pwm", "start", "2", "1"),
                     ("sim", "vcd", os.devnull)):
            self.assertEqual(self.kovctl("--session", "s.state", *args)[2], 0)

    # -- the driver tables and the everyday pattern -------------------------

    def test_timing_in_one_invocation_start_in_the_next(self):
        out, err, code = self.kovctl("--new-session", "s.state", "pwm", "duty", "2", "0", "1",
                                     "50")
        self.assertEqual((err, code), ("", 0))
        self.assertIn("prescaler: 3 (8 us per count)\n", out)
        self.assertEqual(self.kovctl("--session", "s.state", "pwm", "start", "2", "0"),
                         ("status: 0 OK\n", "", 0))
        out, err, code = self.kovctl("--session", "s.state", "sim", "channel", "2", "0")
        self.assertEqual((err, code), ("", 0))
        self.assertIn("high count: 62500\nlow count: 62500\n", out)
        self.assertIn("prescaler: 3 (8 us per count)\n", out)
        # 62,500 counts of 8 us high and low: 1 Hz, half a second each.
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "advance", "499999")[2], 0)
        self.assertIn("1", self.kovctl("--session", "s.state", "sim", "output", "2", "0")[0])
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "advance", "1")[2], 0)
        self.assertIn("0", self.kovctl("--session", "s.state", "sim", "output", "2", "0")[0])

    def test_watch_shows_what_another_client_sets(self):
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "inputs", "2", "0")[2], 0)
        watch = self.start("--session", "s.state", "watch", "di", "2", "--interval", "100")
        lines = []

        def read():
            for line in watch.stdout:
                lines.append(line.decode())
        reader = threading.Thread(target=read)
        reader.start()
        self.wait_for(lambda: len(lines) >= 2, "two samples")
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "inputs", "2", "0x05"),
                         ("", "", 0))
        self.wait_for(lambda: any("0x05" in line for line in lines), "the change in the watch")
        watch.send_signal(signal.SIGINT)
        self.assertEqual(watch.wait(timeout=PATIENCE_S), 0)
        reader.join()
        lines = [line.replace("\r\n", "\n") for line in lines]
        # One sample every 100 ms of virtual time, from 0, and no other
        # client moved the clock: each line's time is its index's.
        for index, line in enumerate(lines):
            self.assertRegex(line, r"^%d us: inputs 0x0[05] " % (index * 100000))
        changed = next(n for n, line in enumerate(lines) if "0x05" in line)
        self.assertTrue(all("0x00" in line for line in lines[:changed]))
        self.assertTrue(all("0x05" in line for line in lines[changed:]))
        self.assertIn("each sample advances the simulated backplane's clock by 100000 us",
                      error_of(watch))
        watch.stdout.close()

    def test_two_clients_of_many_commands_each(self):
        self.assertEqual(self.kovctl("--new-session", "s.state", "sim", "now")[2], 0)
        if WINDOWS:
            # The host cannot open wine's pipes: each command is an
            # invocation of its own, fewer of them (wine starts each).
            self.clients_by_invocation(100)
            return
        path = self.status()["socket"]
        answers = {}

        def client(name):
            answers[name] = [advance_one(path, self.where) for _ in range(1000)]
        threads = [threading.Thread(target=client, args=(n,)) for n in ("a", "b")]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for connection in CONNECTIONS.values():
            connection.close()
        CONNECTIONS.clear()
        # Each advance answered the clock after it: a serial order of the
        # 2,000 makes them 1 to 2,000, each once, rising within a client.
        for name in ("a", "b"):
            self.assertEqual(answers[name], sorted(answers[name]))
        self.assertEqual(sorted(answers["a"] + answers["b"]), list(range(1, 2001)))
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "now"),
                         ("time: 2000 us\n", "", 0))

    def clients_by_invocation(self, count):
        answers = {}

        def client(name):
            answers[name] = []
            for _ in range(count):
                out, err, code = self.kovctl("--session", "s.state", "sim", "advance", "1")
                self.assertEqual((err, code), ("", 0))
                answers[name].append(int(out.split()[1]))
        threads = [threading.Thread(target=client, args=(n,)) for n in ("a", "b")]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for name in ("a", "b"):
            self.assertEqual(answers[name], sorted(answers[name]))
        self.assertEqual(sorted(answers["a"] + answers["b"]), list(range(1, 2 * count + 1)))

    def test_first_invocations_at_once_start_one_owner(self):
        clients = [self.start("--session", "s.state", "sim", "advance", "1") for _ in range(8)]
        for client in clients:
            client.communicate(timeout=PATIENCE_S)
            self.assertEqual((client.returncode, error_of(client)), (0, ""))
        # A second owner would have waited for the first one's lock and
        # stopped its clients (exit 78): one served them all.
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "now"),
                         ("time: 8 us\n", "", 0))

    def test_a_read_is_answered_during_a_long_command_and_ctrl_c_ends_it(self):
        rows = [
            # command: a long one; said: how its end on Ctrl-C reads, with
            # the clock then and how far it got (both from 0: the same).
            {"command": ["sim", "advance", "100000000000"],
             "said": r"^time: (\d+) us\ninterrupted: after \1 of 100000000000 us\n$"},
            {"command": ["sim", "trigger", "2", "pulse", "3600000000"],
             "said": r"^time: (\d+) us\ninterrupted: after \1 of 3600000000 us\n$"},
        ]
        for row in rows:
            with self.subTest(command=row["command"]):
                self.kovctl("--session", "s.state", "owner", "end")
                self.assertEqual(self.kovctl("--new-session", "s.state", "sim", "now")[2], 0)
                self.busy_backplane()
                pid = self.status()["pid"]
                long = self.start("--session", "s.state", *row["command"])
                first = self.kovctl("--session", "s.state", "sim", "now")
                self.wait_for(lambda: int(self.kovctl("--session", "s.state", "sim", "now")[0]
                                          .split()[1]) > int(first[0].split()[1]),
                              "the clock moving")
                self.assertIsNone(long.poll(), "the long command ended before the reads")
                # Under wine the signal reaches kovctl.exe as the console's
                # Ctrl-C.
                long.send_signal(signal.SIGINT)
                out, _ = long.communicate(timeout=PATIENCE_S)
                self.assertEqual((long.returncode, error_of(long)), (130, ""))
                got = re.match(row["said"], out.decode().replace("\r\n", "\n"))
                self.assertIsNotNone(got, out)
                # The Ctrl-C ended the command, not the owner: the next
                # invocation goes on from where it stopped.
                self.assertEqual(self.status()["pid"], pid)
                self.assertEqual(self.kovctl("--session", "s.state", "sim", "now"),
                                 ("time: %s us\n" % got.group(1), "", 0))

    def test_a_script_from_standard_input_runs_each_line_as_it_comes(self):
        for words in (["script", "-"], ["script", "--keep-going", "-"]):
            with self.subTest(words=words):
                self.kovctl("--session", "s.state", "owner", "end")
                self.assertEqual(self.kovctl("--new-session", "s.state", "sim", "now")[2], 0)
                self.script_line_by_line(words)

    def script_line_by_line(self, words):
        # Unbuffered: a line read leaves the next in the pipe, for select.
        script = subprocess.Popen(KOVCTL + ["--session", "s.state", *words], bufsize=0,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, cwd=self.where, env=self.env)

        def line_out():
            if not select.select([script.stdout], [], [], PATIENCE_S)[0]:
                self.fail("the script answered nothing while its input stayed open")
            return script.stdout.readline().replace(b"\r\n", b"\n")
        try:
            for line, answer in [(b"sim advance 7\n", b"time: 7 us\n"),
                                 (b"sim now\n", b"time: 10 us\n")]:
                script.stdin.write(line)
                script.stdin.flush()
                self.assertEqual(line_out(), b"> " + line)
                self.assertEqual(line_out(), answer)
                # While the script waits for its next line, others are served.
                self.assertEqual(self.kovctl("--session", "s.state", "sim", "advance", "3")[2], 0)
            script.stdin.close()
            self.assertEqual(script.wait(timeout=PATIENCE_S), 0)
        finally:
            script.kill()
            script.wait(timeout=PATIENCE_S)
            script.stdout.close()
            script.stderr.close()
            if not script.stdin.closed:
                script.stdin.close()

    def test_the_shell_is_a_client_too(self):
        if WINDOWS:
            self.skipTest("the shell's console under wine is not driven here (Linux's is)")
        if shutil.which("tmux") is None:
            self.skipTest("no tmux")
        tmux_socket = os.path.join(self.where, "tmux.sock")

        def tmux(*args):
            return subprocess.run(["tmux", "-S", tmux_socket, *args], check=True,
                                  capture_output=True, text=True).stdout

        def screen():
            return tmux("capture-pane", "-p", "-t", "shell")

        def keys(*args):
            tmux("send-keys", "-t", "shell", *args)
        command = "env HOME=%s XDG_RUNTIME_DIR=%s %s --session s.state; echo shell-exit=$?; " \
                  "sleep 60" % (self.where, self.runtime, " ".join(KOVCTL))
        tmux("-f", "/dev/null", "new-session", "-d", "-s", "shell", "-x", "150", "-y", "50",
             "-c", self.where, command)
        try:
            self.wait_for(lambda: "kovctl>" in screen(), "the prompt")
            keys("pwm duty 2 0 1 50", "Enter")
            self.wait_for(lambda: "status: 0 OK" in screen(), "the duty's answer")
            # The shell's lines run in the owner: another client's start
            # finds the timing.
            self.assertEqual(self.kovctl("--session", "s.state", "pwm", "start", "2", "0"),
                             ("status: 0 OK\n", "", 0))
            keys("watch di 2 --interval 20", "Enter")
            self.wait_for(lambda: "100000 us: inputs" in screen(), "the watch")
            keys("C-c")
            self.wait_for(lambda: screen().rstrip().endswith("kovctl>"), "the prompt again")
            keys("sim channel 2 0", "Enter")
            self.wait_for(lambda: "prescaler: 3 (8 us per count)" in screen()
                          and screen().rstrip().endswith("kovctl>"), "the channel and a prompt")
            keys("C-d")
            self.wait_for(lambda: "shell-exit=0" in screen(), "the shell's end")
            self.assertNotIn("warning", screen())
        finally:
            subprocess.run(["tmux", "-S", tmux_socket, "kill-server"], capture_output=True)

    def test_refusals(self):
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "now")[2], 0)
        rows = [
            # args: the invocation; config: its ULVEX_SIM_CONFIG (None: as
            # the owner's, unset); err: what it says; code: its exit code.
            {"args": ["--session", "s.state", "--owner", "x", "sim", "now"], "config": None,
             "err": "kovctl: --session and --owner name one backplane each: give one of them\n",
             "code": 2},
            {"args": ["--session", "s.state", "sim", "now", "--owner-idle"], "config": None,
             "err": "kovctl: --owner-idle needs SECONDS\nsee kovctl --help\n", "code": 2},
            {"args": ["--session", "s.state", "--owner-idle", "-1", "sim", "now"],
             "config": None, "err": "kovctl: --owner-idle must be from 0 to 604800 seconds, "
                                    "not '-1'\nsee kovctl --help\n", "code": 2},
            {"args": ["owner"], "config": None,
             "err": "kovctl: owner needs the backplane it owns: --session FILE or --owner NAME\n",
             "code": 2},
            {"args": ["--session", "s.state", "owner", "stop"], "config": None,
             "err": "kovctl: owner takes nothing, or end; see kovctl --help\n", "code": 2},
            {"args": ["--owner", "../x", "sim", "now"], "config": None,
             "err": "kovctl: an owner's name is 1 to 64 letters, digits, '-', '_' or '.'\n",
             "code": 3},
            {"args": ["--run-owner", "--session", "s.state", "0", "99"], "config": None,
             "err": "kovctl: an owner is started by kovctl --session FILE or --owner NAME, not "
                    "by hand\n", "code": 2},
            {"args": ["--session", "s.state", "sim", "now"], "config": "slot3=pwm",
             "err": "kovctl: the owner of s.state runs with the ULVEX_SIM_CONFIG it started with "
                    "(unset), not this one; end it first (kovctl --session s.state owner end)\n",
             "code": 2},
        ]
        pid = self.status()["pid"]
        for row in rows:
            with self.subTest(args=row["args"]):
                env = dict(self.env)
                if row["config"] is not None:
                    env["ULVEX_SIM_CONFIG"] = row["config"]
                self.assertEqual(self.kovctl(*row["args"], env=env), ("", row["err"], row["code"]))
        self.assertEqual(self.status()["pid"], pid)
        self.assertEqual(self.status()["commands"], 1)

    def test_the_owner_holds_the_session_file(self):
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "now")[2], 0)
        pid = self.status()["pid"]
        # A process of its own that names the file another way waits, and
        # is refused, naming the owner.
        env = dict(self.env, ULVEX_SIM_CONFIG="session=s.state")
        self.assertEqual(self.kovctl("sim", "now", env=env),
                         ("", "ulvex_sim: session s.state: held by pid %d (%s); waited 3000 ms."
                              " One process at a time runs a session: end that one first\n"
                              "ulvex_sim: the session cannot be used: stopped (exit status 78)\n"
                          % (pid, PROGRAM), 78))

    def test_what_listens_is_not_a_live_owner_of_this_build(self):
        if WINDOWS:
            self.skipTest("the host cannot serve wine's pipes; a killed owner's pipe goes with "
                          "it, so there is no stale one to find")
        folder = os.path.join(self.runtime, "kovctl")
        os.mkdir(folder, 0o700)
        path = os.path.join(folder, "%016x.sock" % fnv1a(os.path.realpath(self.session_file())))
        rows = [
            # greet: the fake's greeting (None: it closes without one); err:
            # what the client says; code: its exit code.
            {"greet": None, "code": 3,
             "err": "kovctl: the owner at %s did not answer\n" % path},
            {"greet": 0, "code": 0,
             "err": "kovctl: the owner of s.state (process %d) is of another kovctl build; it "
                    "ends and a new one starts\n" % os.getpid()},
        ]
        for row in rows:
            with self.subTest(greet=row["greet"]):
                fake = socket.socket(socket.AF_UNIX)
                fake.bind(path)
                fake.listen(8)

                def serve():
                    # Silent: the client tries twice, then says so.
                    for _ in range(2 if row["greet"] is None else 1):
                        conn, _ = fake.accept()
                        with conn:
                            if row["greet"] is None:
                                continue
                            conn.sendall(frame(12, struct.pack("<II", os.getpid(), row["greet"])))
                            if read_frame(conn)[0] == 4:
                                # Ends as an owner does: its socket goes first.
                                os.unlink(path)
                                fake.close()
                                return
                server = threading.Thread(target=serve)
                server.start()
                out, err, code = self.kovctl("--session", "s.state", "sim", "now")
                self.assertEqual((err, code), (row["err"], row["code"]))
                self.assertEqual(out, "time: 0 us\n" if code == 0 else "")
                if os.path.exists(path) and row["greet"] is None:
                    os.unlink(path)
                fake.close()
                server.join()

    # -- how an owner ends, and what the next invocation finds --------------

    def test_ends_and_restarts(self):
        cases = [
            # how: what ends the owner; notice: whether the next one says
            # that the last run did not end normally; clock: the clock the
            # next owner starts from (a clock-only change is saved at a
            # normal end, not before a kill unless a second has passed).
            {"how": "SIGKILL", "notice": True},
            {"how": "SIGTERM", "notice": False},
            {"how": "SIGHUP", "notice": False},
            {"how": "owner end", "notice": False},
        ]
        for case in cases:
            with self.subTest(how=case["how"]):
                if WINDOWS and case["how"] in ("SIGTERM", "SIGHUP"):
                    # A detached owner has no console, so no close event:
                    # the system's end of it is TerminateProcess (SIGKILL's).
                    continue
                self.kovctl("--session", "s.state", "owner", "end")
                self.assertEqual(self.kovctl("--new-session", "s.state", "sim", "place", "3",
                                             "enc")[2], 0)
                self.assertEqual(self.kovctl("--session", "s.state", "sim", "advance", "7")[2], 0)
                pid = self.status()["pid"]
                if case["how"] == "owner end":
                    self.assertEqual(self.kovctl("--session", "s.state", "owner", "end"),
                                     ("owner ended; session s.state saved\n", "", 0))
                else:
                    kill(pid, case["how"])
                    self.wait_for(lambda: not self.alive(pid), "the owner's end")
                out, err, code = self.kovctl("--session", "s.state", "enc", "firmware", "3")
                self.assertEqual((out, code), ("firmware version: 1\n", 0))
                if case["notice"]:
                    self.assertRegex(err, r"^ulvex_sim: session s.state: the last run that held "
                                          r"it, pid %d \(%s\), did not end normally"
                                     % (pid, re.escape(PROGRAM)))
                else:
                    self.assertEqual(err, "")
                    self.assertEqual(self.kovctl("--session", "s.state", "sim", "now")[0],
                                     "time: 7 us\n")
                self.assertNotEqual(self.status()["pid"], pid)

    def test_a_client_of_a_killed_owner_gets_an_error(self):
        self.busy_backplane()
        advance = self.start("--session", "s.state", "sim", "advance", "100000000000")
        self.wait_for(lambda: self.kovctl("--session", "s.state", "sim", "now")[0] != "time: 0 us\n",
                      "the advance under way")
        pid = self.status()["pid"]
        kill(pid, "SIGKILL")
        out, _ = advance.communicate(timeout=PATIENCE_S)
        self.assertEqual(advance.returncode, 3)
        self.assertEqual(out, b"")
        self.assertEqual(error_of(advance), "kovctl: the owner of %s (process %d) ended before it "
                         "answered; the next invocation starts a new one from the last saved "
                         "state\n" % ("s.state", pid))

    def test_idle_end(self):
        self.assertEqual(self.kovctl("--session", "s.state", "--owner-idle", "1", "sim",
                                     "advance", "5")[2], 0)
        self.assertEqual(self.status()["idle_end_s"], 1)
        pid = self.status()["pid"]
        self.wait_for(lambda: not self.alive(pid), "the idle end")
        self.assertEqual(self.clock_saved(), 5)
        self.assertEqual(self.kovctl("--session", "s.state", "owner"),
                         ("no owner of s.state runs\n", "", 0))

    def test_saves(self):
        self.assertEqual(self.kovctl("--new-session", "s.state", "sim", "place", "3", "pwm")[2],
                         0)
        # Saved before the answer.
        first = os.stat(self.session_file())
        self.assertIn("slot 3 pwm\n", self.saved())
        # Nothing changed: nothing written.
        for args in (("sim", "now"), ("pwm", "get-sync", "3"), ("sim", "channel", "3", "0")):
            self.assertEqual(self.kovctl("--session", "s.state", *args)[2], 0)
        self.assertEqual(os.stat(self.session_file()).st_ino, first.st_ino)
        # The clock alone: within a second or so, without another command.
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "advance", "9")[2], 0)
        self.wait_for(lambda: self.clock_saved() == 9, "the clock's save")

    @contextlib.contextmanager
    def small_disk(self):
        """A folder on a 64 KiB tmpfs of its own, and a function that fills it."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        disk = tempfile.mkdtemp(prefix="kovctl-disk-")
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk]).returncode:
            os.rmdir(disk)
            self.skipTest("no tmpfs can be mounted here")

        def fill():
            filler = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
            try:
                while os.write(filler, b"\0" * 512) > 0:
                    pass
            except OSError:
                pass
            os.close(filler)
        try:
            yield disk, fill
        finally:
            subprocess.run(["umount", disk])
            os.rmdir(disk)

    def open_panel(self, session):
        """kovctl --session SESSION serve: (its process, a function that
        sends one API request and answers (HTTP status, parsed answer))."""
        token_file = os.path.join(self.where, "panel.token")
        serve = subprocess.Popen(KOVCTL + ["--session", session, "serve", "--port", "0",
                                          "--token-file", token_file], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.where,
                                 env=self.env)
        port = None
        while port is None:
            line = serve.stdout.readline().decode()
            if not line:
                self.fail("serve printed no link: " + serve.stderr.read().decode())
            found = re.match(r"open http://127\.0\.0\.1:(\d+)/", line)
            port = found and int(found.group(1))
        with open(token_file, encoding="ascii") as f:
            token = f.read().strip()

        def request(path, body=None):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=PATIENCE_S)
            try:
                connection.request("GET" if body is None else "POST", path,
                                   body=None if body is None else json.dumps(body),
                                   headers={"Authorization": "Bearer " + token,
                                            "Content-Type": "application/json"})
                response = connection.getresponse()
                return response.status, json.loads(response.read())
            finally:
                connection.close()
        return serve, request

    def close_panel(self, serve):
        serve.send_signal(signal.SIGINT)
        serve.communicate(timeout=PATIENCE_S)

    def test_the_panels_changes_are_saved_before_the_answer(self):
        self.assertEqual(self.kovctl("--new-session", "s.state", "sim", "now")[2], 0)
        serve, request = self.open_panel("s.state")
        try:
            status, answer = request("/api/run", {"command": "sim place 3 enc"})
            self.assertEqual((status, answer["exit_code"]), (200, 0), answer)
            self.assertIn("slot 3 encoder", self.saved())
            status, answer = request("/api/run", {"command": "enc mode 3 1 ab"})
            self.assertEqual((status, answer["exit_code"]), (200, 0), answer)
            self.assertEqual(self.kovctl("--session", "s.state", "enc", "get-mode", "3", "1")[0],
                             "mode: 3 A/B Phase\nstatus: 0 OK\n")
            # A pulse is a change too: its end is on disk with its answer.
            self.assertEqual(request("/api/run", {"command": "sim place 2 pwm"})[0], 200)
            status, answer = request("/api/run", {"command": "sim trigger 2 pulse 100"})
            self.assertEqual((status, answer["exit_code"]), (200, 0), answer)
            self.assertGreaterEqual(self.clock_saved(), answer["result"]["time_us"])
        finally:
            self.close_panel(serve)

    def test_the_panels_pulse_is_a_long_command_of_the_owner(self):
        self.assertEqual(self.kovctl("--new-session", "s.state", "sim", "now")[2], 0)
        self.busy_backplane()
        serve, request = self.open_panel("s.state")
        answers = []
        steps = []
        pulse = threading.Thread(target=lambda: answers.append(request(
            "/api/run", {"command": "sim trigger 2 pulse 3600000000"})))
        try:
            self.assertEqual(request("/api/clock", {"running": False})[0], 200)
            first = self.kovctl("--session", "s.state", "sim", "now")[0]
            pulse.start()
            # Between its slices the owner serves the other clients, and the
            # panel its page, each at the time the pulse has got to.
            self.wait_for(lambda: self.kovctl("--session", "s.state", "sim", "now")[0] != first,
                          "the clock moving")
            status, state = request("/api/state")
            self.assertEqual(status, 200)
            self.assertTrue(0 < state["clock"]["pending_us"] < 3600000000, state["clock"])
            self.assertTrue(pulse.is_alive())
            # Steps wait behind it, 16 with it at most; then the panel is busy.
            steps = [threading.Thread(target=request, args=("/api/clock", {"step_us": 1}))
                     for _ in range(15)]
            for step in steps:
                step.start()
            began = int(first.split()[1])  # the clock is paused: the pulse's start

            def queued_us():
                live = request("/api/live")[1]
                left = 3600000000 - (live["time_us"] - began)
                return live["clock"]["pending_us"] - left
            self.wait_for(lambda: queued_us() == 15, "the steps queued")
            self.assertEqual(request("/api/clock", {"step_us": 1})[0], 503)
        finally:
            # Ctrl-C closes the panel, and ends the pulse as in a client.
            self.close_panel(serve)
            pulse.join(timeout=PATIENCE_S)
            for step in steps:
                step.join(timeout=PATIENCE_S)
        # Its answer says how far it got, as kovctl's would.
        status, answer = answers[0]
        self.assertEqual((status, answer["exit_code"]), (200, 130), answer)
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "now")[0],
                         "time: %d us\n" % answer["result"]["time_us"])

    def test_a_full_disk(self):
        with self.small_disk() as (disk, fill):
            session = os.path.join(disk, "full.state")
            try:
                self.assertEqual(self.kovctl("--new-session", session, "sim", "place", "3", "pwm")[2],
                                 0)
                before = self.saved(session)
                fill()
                out, err, code = self.kovctl("--session", session, "sim", "place", "3", "enc")
                self.assertEqual((out, code), ("", 4))
                self.assertRegex(err, r"^ulvex_sim: session %s: cannot save the session into %s: "
                                      r"No space left on device; it keeps the state saved before\n$"
                                 % (session, session))
                self.assertEqual(self.saved(session), before)
                # The clock alone is saved later, by the owner: its failure goes
                # to the log and to what kovctl owner tells.
                self.assertEqual(self.kovctl("--session", session, "sim", "advance", "5")[2], 0)
                self.wait_for(lambda: any("No space left on device" in error for error in
                                          self.status(session)["last_errors"]), "the logged failure")
                # An end that would lose the change is refused (exit 4); the
                # owner goes on with it, and the file keeps the last good save.
                pid = self.status(session)["pid"]
                out, err, code = self.kovctl("--session", session, "owner", "end")
                self.assertEqual((out, code), ("", 4))
                self.assertRegex(err, r"^kovctl: the owner of %s did not end: the session cannot be "
                                      r"saved \(see the owner's log .*\.log\); the owner goes on so "
                                      r"that nothing is lost: make room, then end it again\n$"
                                 % session)
                self.assertEqual(self.saved(session), before)
                self.assertEqual(self.status(session)["pid"], pid)
                # Room again: the end saves what the owner held.
                os.remove(os.path.join(disk, "filler"))
                self.assertEqual(self.kovctl("--session", session, "owner", "end")[2], 0)
                self.assertIn("slot 3 encoder", self.saved(session))
                self.assertEqual(self.clock_of(session), 5)
            finally:
                self.kovctl("--session", session, "owner", "end")

    def test_a_full_disk_under_the_panel(self):
        with self.small_disk() as (disk, fill):
            session = os.path.join(disk, "full.state")
            self.assertEqual(self.kovctl("--new-session", session, "sim", "place", "3", "pwm")[2],
                             0)
            serve, request = self.open_panel(session)
            try:
                before = self.saved(session)
                fill()
                status, answer = request("/api/run", {"command": "sim place 4 enc"})
                self.assertEqual((status, answer["exit_code"]), (500, 4), answer)
                self.assertRegex(answer["messages"],
                                 r"^ulvex_sim: session %s: cannot save the session into %s: No "
                                 r"space left on device; it keeps the state saved before\n$"
                                 % (session, session))
                self.assertEqual(self.saved(session), before)
                # The change is the owner's still, and saved once there is room.
                os.remove(os.path.join(disk, "filler"))
                status, answer = request("/api/run", {"command": "pwm duty 3 0 1 50"})
                self.assertEqual((status, answer["exit_code"]), (200, 0), answer)
                self.assertIn("slot 4 encoder", self.saved(session))
            finally:
                self.close_panel(serve)
                self.kovctl("--session", session, "owner", "end")

    def test_another_user_is_refused(self):
        if WINDOWS:
            self.skipTest("wine does not enforce a pipe's security descriptor (the descriptor "
                          "read back: owner_pipe_test)")
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("running as another user needs root and setpriv")
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "now")[2], 0)
        path = self.status()["socket"]
        os.chmod(self.where, 0o777)
        other = ["setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"]
        # Through kovctl: the folder is not that user's.
        result = subprocess.run(other + KOVCTL + ["--session", "s.state", "sim", "advance", "1"],
                                capture_output=True, cwd=self.where, env=self.env,
                                timeout=PATIENCE_S)
        self.assertEqual(result.returncode, 3)
        self.assertRegex(result.stderr.decode(), r"^kovctl: %s is not a folder of this user's "
                                                 r"alone \(owner uid 0, mode 0700\)" % self.runtime)
        # Straight at the socket: the system refuses.
        probe = ("import socket\ns = socket.socket(socket.AF_UNIX)\n"
                 "try:\n    s.connect(%r)\nexcept PermissionError:\n    print('refused')\n"
                 % path)
        result = subprocess.run(other + [sys.executable, "-c", probe], capture_output=True,
                                timeout=PATIENCE_S)
        self.assertEqual(result.stdout, b"refused\n")
        self.assertEqual(self.kovctl("--session", "s.state", "sim", "now")[0], "time: 0 us\n")


class ControllerSdk(unittest.TestCase):
    """On an SDK without the simulator (the tests' plain one stands in for
    the controller's): one owner holds the modules, any other kovctl goes
    through it or is refused."""

    def setUp(self):
        if not PLAIN_SDK:
            self.skipTest("no plain SDK given")
        self.where = tempfile.mkdtemp(prefix="kovctl-controller-")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.where,
                        KOVCTL_BACKPLANE_LOCK=os.path.join(self.where, "backplane.lock"),
                        LD_LIBRARY_PATH=PLAIN_SDK)
        os.chmod(self.where, 0o700)
        # On Windows the plain SDK's folder holds a kovctl.exe of its own.
        self.command = KOVCTL[:-1] + [os.path.join(PLAIN_SDK, "kovctl.exe")] if WINDOWS else KOVCTL

    def tearDown(self):
        for name in ("bench", "second"):
            self.kovctl("--owner", name, "owner", "end")
        shutil.rmtree(self.where, ignore_errors=True)

    def kovctl(self, *args):
        return run(list(args), cwd=self.where, env=self.env, command=self.command)

    def commands(self):
        out, _, code = self.kovctl("--owner", "bench", "--json", "owner")
        self.assertEqual(code, 0)
        return json.loads(out)

    def test_one_owner_and_kovctl_beside_it(self):
        scan, _, code = self.kovctl("scan")
        self.assertEqual(code, 0)
        self.assertEqual(self.kovctl("--owner", "bench", "pwm", "firmware", "2")[2], 1)
        owner = self.commands()
        # A second owner: refused, naming the first.
        self.assertEqual(self.kovctl("--owner", "second", "scan"),
                         ("", "kovctl: the modules are held by process %d (kovctl --owner bench);"
                              " one owner at a time holds them\n" % owner["pid"], 3))
        # kovctl without an owner's name: through the owner, with the
        # output it has on its own.
        before = self.commands()["commands"]
        self.assertEqual(self.kovctl("scan"), (scan, "", 0))
        self.assertEqual(self.commands()["commands"], before + 1)
        # What reaches no module runs on its own.
        self.assertEqual(self.kovctl("status", "list")[2], 0)
        self.assertEqual(self.commands()["commands"], before + 1)

    def test_a_kovctl_of_its_own_holds_the_modules_for_its_run(self):
        # A script waiting for its next line: a long run of its own.
        script = subprocess.Popen(self.command + ["script", "-"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.where,
                                  env=self.env)
        try:
            script.stdin.write(b"pwm version\n")
            script.stdin.flush()
            self.assertEqual(script.stdout.readline().replace(b"\r\n", b"\n"),
                             b"> pwm version\n")
            # Windows' process ids are not the host's.
            pid = r"\d+" if WINDOWS else "%d" % script.pid
            out, err, code = self.kovctl("--owner", "bench", "scan")
            self.assertEqual((out, code), ("", 3))
            self.assertRegex(err, r"^kovctl: the modules are held by process %s \(kovctl\); one "
                                  r"owner at a time holds them\n$" % pid)
            out, err, code = self.kovctl("scan")
            self.assertEqual((out, code), ("", 3))
            self.assertRegex(err, r"^kovctl: the modules are held by process %s \(kovctl\); one "
                                  r"kovctl at a time reaches them\n$" % pid)
        finally:
            script.communicate(timeout=PATIENCE_S)
        self.assertEqual(self.kovctl("scan")[2], 0)


def run(args, stdin=b"", command=None, **extra):
    """kovctl run to its end: its output, error and exit code. Standard
    error goes through a file: under wine an owner that the run starts keeps
    the host's standard error it was started with (wine's own debugging
    stream), so a pipe there would stay open until that owner ends."""
    with tempfile.TemporaryFile() as err:
        result = subprocess.run((command or KOVCTL) + args, input=stdin, stdout=subprocess.PIPE,
                                stderr=err, timeout=PATIENCE_S, **extra)
        err.seek(0)
        return (result.stdout.decode().replace("\r\n", "\n"),
                err.read().decode().replace("\r\n", "\n"), result.returncode)


def start(args, **extra):
    """kovctl started, its standard error into a file that error_of reads."""
    err = tempfile.TemporaryFile()
    process = subprocess.Popen(KOVCTL + args, stdout=subprocess.PIPE, stderr=err, **extra)
    process.error_file = err
    return process


def error_of(process):
    process.error_file.seek(0)
    text = process.error_file.read().decode().replace("\r\n", "\n")
    process.error_file.close()
    return text


def kill(pid, how):
    """Ends the owner of process id pid as the signal how does; on Windows
    SIGKILL is TerminateProcess (taskkill /F), there being no signals."""
    if WINDOWS:
        assert how == "SIGKILL"
        subprocess.run(KOVCTL[:-1] + ["taskkill", "/F", "/PID", str(pid)], capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=PATIENCE_S, check=True)
    else:
        os.kill(pid, getattr(signal, how))


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone for what matters here.
    with open("/proc/%d/stat" % pid, encoding="ascii") as f:
        return f.read().split(") ")[1][0] != "Z"


def fnv1a(text):
    value = 14695981039346656037
    for byte in text.encode():
        value = ((value ^ byte) * 1099511628211) % 2**64
    return value


def frame(kind, payload):
    return struct.pack("<IB", len(payload) + 1, kind) + payload


def text(value):
    data = value.encode()
    return struct.pack("<I", len(data)) + data


CONNECTIONS = {}


def advance_one(path, cwd):
    """One sim advance 1 as a client sends it, on a connection of its
    thread's own; the clock the answer tells."""
    key = threading.get_ident()
    if key not in CONNECTIONS:
        CONNECTIONS[key] = socket.socket(socket.AF_UNIX)
        CONNECTIONS[key].connect(path)
        kind, _ = read_frame(CONNECTIONS[key])
        assert kind == 12
    conn = CONNECTIONS[key]
    argv = ["sim", "advance", "1"]
    payload = struct.pack("<I", len(argv)) + b"".join(text(w) for w in argv) + text(cwd)
    # No flags, no ULVEX_SIM_CONFIG, no input, no watch.
    payload += b"\0" + text("") + text("") + struct.pack("<Q", 0) + text("")
    conn.sendall(frame(1, payload))
    out = b""
    while True:
        kind, body = read_frame(conn)
        if kind == 10:
            (size,) = struct.unpack_from("<I", body, 1)
            out += body[5:5 + size]
        elif kind == 11:
            assert struct.unpack_from("<I", body)[0] == 0, out
            return int(out.decode().split()[1])


def read_frame(conn):
    def exactly(count):
        data = b""
        while len(data) < count:
            chunk = conn.recv(count - len(data))
            if not chunk:
                raise EOFError("the owner closed the connection")
            data += chunk
        return data
    (size,) = struct.unpack("<I", exactly(4))
    body = exactly(size)
    return body[0], body[1:]


if __name__ == "__main__":
    SPLIT = sys.argv.index("--") if "--" in sys.argv else 2
    KOVCTL = sys.argv[1:SPLIT]
    KOVCTL[-1] = os.path.abspath(KOVCTL[-1])
    # "cmake -E env NAME=VALUE... wine": the environment set here, so that
    # a signal reaches wine itself.
    if len(KOVCTL) > 3 and KOVCTL[1:3] == ["-E", "env"]:
        del KOVCTL[:3]
        while KOVCTL and (KOVCTL[0].startswith("--unset=") or "=" in KOVCTL[0]):
            word = KOVCTL.pop(0)
            if word.startswith("--unset="):
                os.environ.pop(word[len("--unset="):], None)
            else:
                name, _, value = word.partition("=")
                os.environ[name] = value
    del sys.argv[1:SPLIT + 1 if "--" in sys.argv else SPLIT]
    WINDOWS = KOVCTL[-1].endswith(".exe")
    PROGRAM = "kovctl.exe" if WINDOWS else "kovctl"
    PLAIN_SDK = os.environ.get("KOVCTL_PLAIN_SDK") and os.path.abspath(os.environ["KOVCTL_PLAIN_SDK"])
    unittest.main()
