"""The panel's JSON API against the simulated backplane: who may use it,
what each action calls and answers, the live values, the scope's record,
and the refusals. Run: test_api.py [unittest options] -- KOVCTL..."""

import http.client
import json
import os
import socket
import subprocess
import time
import unittest

from panel_server import PanelServer, kovctl_command

KOVCTL = kovctl_command()
PLAIN_SDK = os.environ.get("KOV_PLAIN_SDK_DIR")  # an SDK without the simulator's API


def latched(server, slot, channel):
    return server.ok("sim channel %d %d" % (slot, channel))


class Served(unittest.TestCase):
    """A server of its own for each class of tests."""

    @classmethod
    def setUpClass(cls):
        cls.server = PanelServer(KOVCTL)
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()


class Access(Served):
    """Token, cookie, Host and Origin: a refused request changes nothing."""


    def test_refused_requests_change_nothing(self):
        s = self.server
        before = latched(s, 2, 1)
        body = json.dumps({"command": "pwm duty 2 1 500 50"})
        json_type = {"Content-Type": "application/json"}
        cases = [
            {"why": "no token", "token": False, "headers": json_type, "status": 401},
            {"why": "wrong token", "token": "0" * 32, "headers": json_type, "status": 401},
            {"why": "another origin", "token": True,
             "headers": {**json_type, "Origin": "http://evil.example"}, "status": 403},
            {"why": "a lookalike origin", "token": True,
             "headers": {**json_type, "Origin": "http://%s.evil.example" % s.host()}, "status": 403},
            {"why": "another site by fetch metadata", "token": True,
             "headers": {**json_type, "Sec-Fetch-Site": "cross-site"}, "status": 403},
            {"why": "a name that is not this server (DNS rebinding)", "token": True,
             "headers": {**json_type, "Host": "evil.example:%d" % s.port}, "status": 421},
            {"why": "a form post", "token": True,
             "headers": {"Content-Type": "application/x-www-form-urlencoded"}, "status": 415},
        ]
        for case in cases:
            with self.subTest(case["why"]):
                status, _, answer = s.request("POST", "/api/run", body, case["headers"],
                                              token=case["token"])
                self.assertEqual(status, case["status"], answer)
                self.assertEqual(answer["error"], "refused")
                self.assertTrue(answer["message"])
        self.assertEqual(latched(s, 2, 1), before)

    def test_every_path_needs_the_token(self):
        for path in ["/", "/panel.js", "/api/state", "/api/live", "/api/events", "/api/scope"]:
            with self.subTest(path):
                status, _, _ = self.server.request("GET", path, token=False)
                self.assertEqual(status, 401)

    def test_token_in_the_url_becomes_a_cookie(self):
        s = self.server
        status, response, _ = s.request("GET", "/?token=" + s.token, token=False)
        self.assertEqual(status, 303)
        self.assertEqual(response.getheader("Location"), "/")
        cookie = response.getheader("Set-Cookie")
        for attribute in ["HttpOnly", "SameSite=Strict", "Path=/"]:
            self.assertIn(attribute, cookie)
        pair = cookie.split(";")[0]
        status, response, page = s.request("GET", "/", headers={"Cookie": "a=b; " + pair},
                                           token=False)
        self.assertEqual(status, 200)
        self.assertIn("kovctl test panel", page)
        self.assertIn("default-src 'self'", response.getheader("Content-Security-Policy"))
        status, _, state = s.request("GET", "/api/state", headers={"Cookie": pair}, token=False)
        self.assertEqual(status, 200)
        self.assertTrue(state["simulated"])

    def test_same_origin_and_localhost_are_served(self):
        s = self.server
        for headers in [{"Origin": "http://" + s.host()},
                        {"Host": "localhost:%d" % s.port, "Origin": "http://localhost:%d" % s.port}]:
            with self.subTest(headers):
                status, _, answer = s.request("POST", "/api/run", {"command": "pwm get-sync 2"},
                                              headers)
                self.assertEqual(status, 200, answer)


class Actions(Served):
    """Each action is the kovctl command, with its answer; the modules show it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server.request("POST", "/api/clock", {"running": False})

    def test_backplane_as_scan_sees_it(self):
        status, _, state = self.server.request("GET", "/api/state")
        self.assertEqual(status, 200)
        modules = {s["slot"]: (s["module"], s.get("firmware")) for s in state["slots"]}
        self.assertEqual(modules[2], ("pwm", 1))
        self.assertEqual(modules[4], ("enc", 1))
        self.assertEqual(modules[0], ("empty", None))
        self.assertEqual(state["clock"], {"running": False, "speed": 1})
        self.assertFalse(state["read_only"])

    def test_channel_timing_start_and_latched_counts(self):
        s = self.server
        # The record's first entries (every value at its start) fall out of the window.
        s.request("POST", "/api/clock", {"step_us": 20000})
        plan = s.ok(["pwm", "duty", "2", "0", "1000", "25"])
        self.assertEqual((plan["prescaler"], plan["high_count"], plan["low_count"]), (0, 250, 750))
        self.assertEqual(plan["status_name"], "OK")
        self.assertEqual(s.ok("pwm start 2 0")["status"], 0)
        channel = latched(s, 2, 0)
        self.assertEqual((channel["high_count"], channel["low_count"], channel["enable"],
                          channel["starts"]), (250, 750, 1, 1))
        _, _, state = s.request("GET", "/api/state")
        card = [c for c in state["last"] if c["group"] == "pwm" and c["slot"] == 2
                and c.get("channel") == 0]
        self.assertEqual([c["command"] for c in card], ["pwm start 2 0"])
        # The scope's record shows the output's edges, 250 us high, 750 us low.
        s.request("POST", "/api/clock", {"step_us": 5000})
        status, _, scope = s.request("GET", "/api/scope?window_us=10000")
        self.assertEqual(status, 200)
        edges = [t for t, name, _ in scope["changes"] if name == "slot2_pwm.out0"]
        gaps = {b - a for a, b in zip(edges, edges[1:])}
        self.assertEqual(gaps, {250, 750}, scope["changes"][:12])
        self.assertGreaterEqual(len(edges), 8)
        later = s.request("GET", "/api/scope?since=%d" % scope["next"])[2]
        self.assertEqual(later["changes"], [])

    def test_answers_by_outcome(self):
        cases = [
            {"command": "pwm duty 2 9 1000 50", "http": 200, "exit_code": 1, "status": "ERR_CHANNEL"},
            {"command": "enc mode 3 0 ab", "http": 200, "exit_code": 1, "status": "ERR_MODULE_ID"},
            {"command": "pwm duty 2 0 x 50", "http": 400, "exit_code": 2, "status": None},
            {"command": "plan duty 1000 25", "http": 200, "exit_code": 0, "status": "OK"},
        ]
        for case in cases:
            with self.subTest(case["command"]):
                status, answer = self.server.run(case["command"])
                self.assertEqual(status, case["http"], answer)
                self.assertEqual(answer["exit_code"], case["exit_code"])
                if case["status"]:
                    self.assertEqual(answer["result"]["status_name"], case["status"])

    def test_commands_the_panel_does_not_offer(self):
        s = self.server
        before = s.request("GET", "/api/state")[2]
        for command in ["script /etc/passwd", "watch di 2", "serve", "sim vcd /tmp/x.vcd",
                        "sim reset", "--json pwm init 2", "pwm init 2 --session /tmp/s", "", []]:
            with self.subTest(command):
                status, answer = s.run(command)
                self.assertEqual(status, 403, answer)
                self.assertEqual(answer["error"], "refused")
        self.assertFalse(os.path.exists("/tmp/x.vcd"))
        self.assertEqual(s.request("GET", "/api/state")[2]["slots"], before["slots"])

    def test_live_inputs_and_axis_motion(self):
        s = self.server
        s.ok("sim inputs 2 5")
        s.ok("enc mode 4 1 ab")
        s.ok("sim move 4 1 -300 100000")
        s.request("POST", "/api/clock", {"step_us": 10000})
        status, _, live = s.request("GET", "/api/live")
        self.assertEqual(status, 200)
        pwm = next(m for m in live["pwm"] if m["slot"] == 2)
        self.assertEqual(pwm["di"], [1, 0, 1, 0, 0, 0, 0, 0])
        axis = next(m for m in live["enc"] if m["slot"] == 4)["axes"][1]
        self.assertEqual((axis["count"], axis["position"]), (2**32 - 300, -300))
        self.assertEqual(len(axis["lines"]), 3)

    def test_event_stream_pushes_live_values(self):
        s = self.server
        connection = socket.create_connection(("127.0.0.1", s.port), timeout=10)
        try:
            connection.sendall(("GET /api/events HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s"
                                "\r\n\r\n" % (s.host(), s.token)).encode())
            data = b""
            deadline = time.monotonic() + 10
            while data.count(b"data: ") < 3 and time.monotonic() < deadline:
                data += connection.recv(65536)
        finally:
            connection.close()
        head, _, stream = data.partition(b"\r\n\r\n")
        self.assertIn(b"text/event-stream", head)
        events = [json.loads(line[6:]) for line in stream.split(b"\n") if line.startswith(b"data: ")]
        self.assertGreaterEqual(len(events), 3)
        self.assertEqual(events[0]["pwm"][0]["slot"], 2)

    def test_clock_refuses_bad_values(self):
        for body in [{"speed": 0}, {"speed": 1000}, {"step_us": 10**9}, {"running": "maybe"}]:
            with self.subTest(body):
                status, _, answer = self.server.request("POST", "/api/clock", body)
                self.assertEqual(status, 400, answer)


class Limits(Served):
    """Oversized and malformed requests get a clear status, and the server goes on."""


    def test_refusals(self):
        s = self.server
        cases = [
            {"why": "body over 16 KiB", "body": json.dumps({"command": "x" * 20000}), "headers": {},
             "status": 413},
            {"why": "headers over 8 KiB", "body": None, "headers": {"X-Big": "y" * 9000},
             "status": 431},
            {"why": "not JSON", "body": "{command:", "headers": {}, "status": 400},
            {"why": "nested too deeply", "body": "[" * 50 + "]" * 50, "headers": {}, "status": 400},
            {"why": "no command", "body": "{}", "headers": {}, "status": 400},
        ]
        for case in cases:
            with self.subTest(case["why"]):
                headers = {"Content-Type": "application/json", **case["headers"]}
                status, _, _ = s.request("POST", "/api/run", case["body"], headers)
                self.assertEqual(status, case["status"])
        for method, path, status in [("PUT", "/api/run", 405), ("GET", "/api/run", 405),
                                     ("GET", "/api/nothing", 404), ("GET", "/nothing", 404)]:
            with self.subTest(method + " " + path):
                self.assertEqual(s.request(method, path)[0], status)
        self.assertEqual(s.request("GET", "/api/state")[0], 200)


class Modes(unittest.TestCase):
    """--read-only, the address checks, and the controller's own SDK."""

    def test_read_only_refuses_changes_but_reads_counts(self):
        with PanelServer(KOVCTL, ["--read-only"]) as s:
            status, _, state = s.request("GET", "/api/state")
            self.assertTrue(state["read_only"])
            self.assertTrue(any("latch" in note for note in state["notes"]))
            status, answer = s.run("pwm duty 2 0 1000 25")
            self.assertEqual((status, answer["error"]), (403, "read-only"))
            self.assertEqual(latched(s, 2, 0)["high_count"], 0)
            self.assertEqual(s.ok("enc count 4 0")["status"], 0)
            self.assertEqual(s.request("POST", "/api/clock", {"running": False})[0], 403)

    def test_addresses_refused_at_start(self):
        for options, message in [(["--bind", "0.0.0.0"], "not a loopback address"),
                                 (["--allow-remote-writes"], "needs --allow-remote"),
                                 (["--port", "70000"], "--port")]:
            with self.subTest(options):
                result = subprocess.run(KOVCTL + ["serve"] + options, capture_output=True,
                                        text=True, timeout=60, stdin=subprocess.DEVNULL)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)

    @unittest.skipUnless(PLAIN_SDK, "needs KOV_PLAIN_SDK_DIR, an SDK without the simulator")
    def test_controller_sdk_needs_exclusive(self):
        env = dict(os.environ, LD_LIBRARY_PATH=PLAIN_SDK)
        result = subprocess.run(KOVCTL + ["serve", "--port", "0"], capture_output=True, text=True,
                                timeout=60, env=env, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 2)
        self.assertIn("not serialised", result.stderr)
        with PanelServer(KOVCTL, ["--exclusive"], env=env) as s:
            state = s.request("GET", "/api/state")[2]
            self.assertFalse(state["simulated"])
            self.assertIsNone(state["clock"])
            self.assertTrue(any("--exclusive" in note for note in state["notes"]))
            self.assertEqual(s.request("GET", "/api/scope")[0], 501)


if __name__ == "__main__":
    unittest.main()
