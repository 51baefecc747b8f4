"""The cost of `kovctl serve`, measured side by side in one run: how often
live values reach a client of the event stream, the server's CPU use idle
and while it pushes updates of a busy backplane, and its request throughput.
Linux only (CPU time from /proc). Run against an optimised build:

    cmake --preset linux-release && cmake --build --preset linux-release --target kovctl
    /usr/bin/python3 bench/panel/panel_bench.py build/linux-release/tools/kovctl/kovctl
"""

import http.client
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "panel"))
from panel_server import PanelServer  # noqa: E402

SECONDS = 5.0


def cpu_seconds(pid):
    """Time on a CPU of every thread of pid, to the nanosecond (schedstat)."""
    total = 0
    for thread in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, thread)) as f:
            total += int(f.read().split()[0])
    return total / 1e9


def cpu_share(server, seconds, during=None):
    """Share of one core the server used over seconds; during runs meanwhile."""
    before = cpu_seconds(server.process.pid)
    start = time.monotonic()
    result = during(seconds) if during else time.sleep(seconds)
    used = cpu_seconds(server.process.pid) - before
    return used / (time.monotonic() - start), result


def stream_events(server, seconds):
    """Events received on one event stream in seconds, and their sizes."""
    s = socket.create_connection(("127.0.0.1", server.port), timeout=5)
    s.sendall(("GET /api/events HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n\r\n"
               % (server.host(), server.token)).encode())
    data = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        data += s.recv(1 << 20)
    s.close()
    events = data.count(b"\ndata: ") + data.startswith(b"data: ")
    return events / seconds, len(data) / max(1, events)


def throughput(server, method, path, body, seconds):
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    headers = {"Authorization": "Bearer " + server.token, "Content-Type": "application/json"}
    count = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        connection.request(method, path, body=body, headers=headers)
        response = connection.getresponse()
        response.read()
        assert response.status == 200, response.status
        count += 1
    connection.close()
    return count / seconds


def main():
    command = sys.argv[1:]
    if not command:
        raise SystemExit(__doc__)
    with PanelServer(command) as server:
        idle, _ = cpu_share(server, SECONDS)
        # A busy backplane: all 8 channels at 1 kHz, the 8 inputs, 3 axes moving.
        for channel in range(8):
            server.ok("pwm duty 2 %d 1000 %d" % (channel, 10 + 10 * channel))
            server.ok("pwm start 2 %d" % channel)
        server.ok("sim inputs 2 165")
        for axis in range(3):
            server.ok("enc mode 4 %d ab" % axis)
            server.ok("sim move 4 %d 1000000 10000" % axis)
        busy, _ = cpu_share(server, SECONDS)
        updating, (rate, size) = cpu_share(server, SECONDS,
                                           lambda seconds: stream_events(server, seconds))
        live = throughput(server, "GET", "/api/live", None, SECONDS / 2)
        action = throughput(server, "POST", "/api/run", '{"command":"pwm get-sync 2"}', SECONDS / 2)
        page = throughput(server, "GET", "/panel.js", None, SECONDS / 2)
    print("kovctl serve, default layout (8 PWM channels, 8 inputs, 3 axes), %g s each" % SECONDS)
    print("%-52s %10s" % ("measure", "value"))
    print("%-52s %10.1f  (%.1f x the 10/s target)" % ("live updates reaching a client /s", rate, rate / 10))
    print("%-52s %10.0f" % ("bytes per update", size))
    print("%-52s %9.2f%%" % ("CPU idle (clock running, no client)", idle * 100))
    print("%-52s %9.2f%%" % ("CPU busy backplane, no client", busy * 100))
    print("%-52s %9.2f%%  (%.1f x idle)" % ("CPU busy backplane, one client updating", updating * 100,
                                            updating / idle if idle else float("inf")))
    print("%-52s %10.0f" % ("GET /api/live requests /s (one connection)", live))
    print("%-52s %10.0f  (%.2f x live)" % ("POST /api/run pwm get-sync requests /s", action, action / live))
    print("%-52s %10.0f  (%.2f x live)" % ("GET /panel.js requests /s", page, page / live))


if __name__ == "__main__":
    main()
