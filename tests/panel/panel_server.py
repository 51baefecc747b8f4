"""Starts `kovctl serve` on a loopback port of the system's choosing and talks
to it over HTTP, with Python's standard library only.

The kovctl command (a path, or wine and a path) comes from the test's
command line after `--`; its output goes to a file, never a pipe (wine's
helper processes would hold a pipe open)."""

import http.client
import json
import os
import re
import subprocess
import sys
import tempfile
import time

START_SECONDS = 90  # wine may set up its prefix first
REQUEST_SECONDS = 20


def kovctl_command():
    """The command after `--` on this script's command line."""
    if "--" not in sys.argv:
        raise SystemExit("usage: %s [unittest options] -- KOVCTL..." % sys.argv[0])
    at = sys.argv.index("--")
    command = sys.argv[at + 1:]
    del sys.argv[at:]
    return command


class PanelServer:
    """One `kovctl serve --port 0` process, the link it printed (with a
    one-time code) and the API token of its --token-file."""

    def __init__(self, command, options=(), env=None, token_file=None):
        self.command = list(command)
        self.options = list(options)
        self.env = env
        self.given_token_file = token_file
        self.process = None
        self.port = None
        self.token = None
        self.code = None
        self.address = None
        self.output = None
        self.token_file = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        self.output = tempfile.NamedTemporaryFile("w+", suffix=".log", delete=False)
        self.token_file = self.given_token_file or os.path.join(
            tempfile.mkdtemp(prefix="kov-panel-"), "token")
        self.process = subprocess.Popen(
            self.command + ["serve", "--port", "0", "--token-file", self.token_file]
            + self.options,
            stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT,
            env=self.env)
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            text = self.log()
            found = re.search(r"open http://([^/\s]+):(\d+)/\?code=([0-9a-f]{32})\n", text)
            if found:
                self.address = found.group(1).strip("[]")
                self.port = int(found.group(2))
                self.code = found.group(3)
                with open(self.token_file, encoding="ascii") as f:
                    self.token = f.read().strip()
                return
            if self.process.poll() is not None:
                raise RuntimeError("kovctl serve ended at start:\n" + text)
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("kovctl serve printed no URL in %d s:\n%s" % (START_SECONDS, self.log()))

    def log(self):
        with open(self.output.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        if self.output is not None:
            self.output.close()
            os.unlink(self.output.name)
            self.output = None
        if self.token_file is not None and self.given_token_file is None:
            if os.path.exists(self.token_file):
                os.unlink(self.token_file)
            os.rmdir(os.path.dirname(self.token_file))
        self.token_file = None

    def host(self):
        return "%s:%d" % ("[::1]" if self.address == "::1" else self.address, self.port)

    def request(self, method, path, body=None, headers=None, token=True,
                timeout=REQUEST_SECONDS):
        """(status, headers, parsed JSON or text) of one request. token: True
        sends the server's token as a bearer token, a string sends that."""
        send = {}
        if token:
            send["Authorization"] = "Bearer " + (self.token if token is True else token)
        if body is not None and not isinstance(body, (bytes, str)):
            body = json.dumps(body)
            send["Content-Type"] = "application/json"
        send.update(headers or {})
        connection = http.client.HTTPConnection(self.address, self.port, timeout=timeout)
        try:
            connection.request(method, path, body=body, headers=send)
            response = connection.getresponse()
            data = response.read()
            answer = data.decode("utf-8", errors="replace")
            if response.getheader("Content-Type", "").startswith("application/json"):
                answer = json.loads(answer)
            return response.status, response, answer
        finally:
            connection.close()

    def run(self, command):
        """POST /api/run; returns (HTTP status, answer)."""
        status, _, answer = self.request("POST", "/api/run", {"command": command})
        return status, answer

    def ok(self, command):
        """Runs a command that must succeed; returns kovctl's result object."""
        status, answer = self.run(command)
        if status != 200 or answer["exit_code"] != 0:
            raise AssertionError("%s: HTTP %d %r" % (command, status, answer))
        return answer["result"]
