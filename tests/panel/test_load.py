"""`kovctl serve` under attack and under load: a clock load the simulation
cannot keep up with, the signals that end it, a crowd of connections that
show no credential, and requests that would grow the process without
bound. Run: test_load.py [unittest options] -- KOVCTL...

The seconds below are bounds of correctness, not of speed: a working
server answers in milliseconds, a hung one never."""

import json
import os
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from panel_server import PanelServer, kovctl_command

KOVCTL = kovctl_command()
WINE = KOVCTL[-1].endswith(".exe")
ANSWER_SECONDS = 1
END_SECONDS = 1
MIB = 1 << 20


def overload(server):
    """Every channel at 100 kHz, every axis at 500 k steps/s, 100 times real
    time: far more than the simulation can make in real time."""
    for channel in range(8):
        server.ok("pwm duty 2 %d 100000 50" % channel)
        server.ok("pwm start 2 %d" % channel)
    for axis in range(3):
        server.ok("enc mode 4 %d ab" % axis)
        server.ok("sim move 4 %d 2000000000 500000" % axis)
    status, _, answer = server.request("POST", "/api/clock", {"speed": 100, "running": True})
    assert status == 200, answer


def answers_quickly(test, server, seconds):
    """The page's own requests, each answered within ANSWER_SECONDS, for a while."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for method, path, body in [("GET", "/api/live", None), ("GET", "/api/state", None),
                                   ("POST", "/api/run", {"command": "pwm get-sync 2"}),
                                   ("GET", "/api/scope?window_us=1000", None)]:
            status, _, answer = server.request(method, path, body, timeout=ANSWER_SECONDS)
            test.assertEqual(status, 200, answer)


def send_and_leave(server, path, body):
    """A request whose answer nobody waits for; a GET without a body."""
    data = b"" if body is None else json.dumps(body).encode()
    connection = socket.create_connection(("127.0.0.1", server.port), timeout=10)
    connection.sendall(b"%s %s HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n"
                       b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n%s"
                       % (b"GET" if body is None else b"POST", path.encode(),
                          server.host().encode(), server.token.encode(), len(data), data))
    return connection


def session_value(session, command):
    """kovctl's JSON result of one command on the saved session."""
    result = subprocess.run(KOVCTL + ["--session", session, "--json"] + command.split(),
                            capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def end_owner(session):
    """Ends the session's owner, if one runs (on Windows there is none)."""
    subprocess.run(KOVCTL + ["--session", session, "owner", "end"], capture_output=True,
                   timeout=60, stdin=subprocess.DEVNULL, check=False)


def resident_bytes(process):
    with open("/proc/%d/status" % process.pid, encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS")


class ClockLoad(unittest.TestCase):
    """A clock load beyond the simulation: the clock falls behind and says so;
    the server answers, and each end signal ends it with the session saved."""

    def test_overloaded_clock(self):
        cases = [{"signal": signal.SIGTERM, "check_answers": True},
                 {"signal": signal.SIGHUP, "check_answers": False},
                 {"signal": signal.SIGINT, "check_answers": False}]
        for case in cases:
            with self.subTest(case["signal"].name), tempfile.TemporaryDirectory() as folder:
                session = os.path.join(folder, "bench.state")
                with PanelServer(KOVCTL + ["--session", session]) as s:
                    overload(s)
                    if case["check_answers"]:
                        answers_quickly(self, s, 2.5)
                        clock = s.request("GET", "/api/state")[2]["clock"]
                        self.assertTrue(clock["behind"], clock)
                        self.assertLess(clock["achieved_speed"], clock["speed"])
                    # A trigger pulse and a step far longer than the simulation
                    # makes in a while: other requests go on meanwhile.
                    pulse = send_and_leave(s, "/api/run", {"command": "sim trigger 2 pulse 100000000"})
                    step = send_and_leave(s, "/api/clock", {"step_us": 10000000})
                    answers_quickly(self, s, 1)
                    live = s.request("GET", "/api/live")[2]
                    self.assertGreater(live["clock"]["pending_us"], 0)
                    if WINE:
                        continue  # wine turns no POSIX signal into a console event
                    # Connections open at the end, with and without a credential.
                    idle = socket.create_connection(("127.0.0.1", s.port), timeout=10)
                    stream = send_and_leave(s, "/api/events", None)
                    s.process.send_signal(case["signal"])
                    self.assertEqual(s.process.wait(timeout=END_SECONDS), 0, s.log())
                    for connection in [pulse, step, idle, stream]:
                        connection.close()
                    reached = live["time_us"]
                # The panel ran in the session's owner: end it, so that what
                # is read next comes from the saved file, then end the one
                # the reads started.
                end_owner(session)
                try:
                    self.assertEqual(session_value(session, "sim channel 2 7")["enable"], 1)
                    self.assertEqual(session_value(session, "enc get-mode 4 2")["mode"], 3)
                    self.assertGreaterEqual(session_value(session, "sim now")["time_us"], reached)
                finally:
                    end_owner(session)


class Crowd(unittest.TestCase):
    """Connections that show no credential, idle or sending a byte a second,
    reconnecting as they are dropped, lock the token holder out of nothing."""

    def test_idle_and_dripping_connections(self):
        with PanelServer(KOVCTL) as s:
            stop = threading.Event()
            crowd = [None] * 100
            dropped = [0]

            def keep_crowd():
                last_drip = 0.0
                while not stop.is_set():
                    drip = time.monotonic() - last_drip >= 1
                    last_drip = time.monotonic() if drip else last_drip
                    for i, connection in enumerate(crowd):
                        if connection is None:
                            try:
                                connection = socket.create_connection(("127.0.0.1", s.port),
                                                                      timeout=2)
                            except OSError:
                                continue
                            connection.setblocking(False)
                            crowd[i] = connection
                            if i % 2:
                                connection.send(b"GET /api/live HTTP/1.1\r\nX-Drip: ")
                            continue
                        try:
                            if i % 2 and drip:
                                connection.send(b"z")
                            if connection.recv(1) == b"":
                                raise ConnectionResetError
                        except BlockingIOError:
                            pass
                        except OSError:
                            connection.close()
                            crowd[i] = None
                            dropped[0] += 1
                    stop.wait(0.05)

            thread = threading.Thread(target=keep_crowd)
            thread.start()
            try:
                # Past the deadline of a request head, so that the crowd is
                # being dropped and is reconnecting.
                time.sleep(4)
                statuses = [s.request("GET", "/api/live")[0] for _ in range(100)]
                streams = socket.create_connection(("127.0.0.1", s.port), timeout=10)
                streams.sendall(("GET /api/events HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer "
                                 "%s\r\n\r\n" % (s.host(), s.token)).encode())
                self.assertIn(b"text/event-stream", streams.recv(4096))
                streams.close()
            finally:
                stop.set()
                thread.join()
                for connection in crowd:
                    if connection is not None:
                        connection.close()
            self.assertEqual(statuses, [200] * 100)
            self.assertGreater(dropped[0], 0)


class Memory(unittest.TestCase):
    """Requests of the token holder that grew the process without bound."""

    def test_queued_reads_and_remembered_results(self):
        env = dict(os.environ)
        # Freed memory counts as freed: the sanitizer's quarantine would hold it.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0"
        with PanelServer(KOVCTL, env=env) as s:
            s.request("POST", "/api/clock", {"running": False})
            values = " ".join(["7"] * 1000)
            s.ok("sim queue-reads 2 6 " + values)
            before = None if WINE else resident_bytes(s.process)
            outcomes = []
            for _ in range(3000):
                status, answer = s.run("sim queue-reads 2 5 " + values)
                self.assertEqual(status, 200, answer)
                outcomes.append(answer["exit_code"])
            self.assertEqual(outcomes, [0] * 4 + [1] * 2996)
            self.assertIn("at most 4096 reads", answer["result"]["status_meaning"])
            # One card however its numbers are written.
            for zeros in range(1, 4000, 20):
                s.run("pwm stop 2 " + "0" * zeros)
                s.run("pwm stop %s2 1" % ("0" * zeros))
            state = s.request("GET", "/api/state")[2]
            self.assertEqual(sorted((card["group"], card["slot"], card.get("channel"))
                                    for card in state["last"]),
                             [("pwm", 2, 0), ("pwm", 2, 1)])
            self.assertLess(len(json.dumps(state["last"])), 4096)
            if before is not None:
                self.assertLess(resident_bytes(s.process) - before, 16 * MIB)


if __name__ == "__main__":
    unittest.main()
