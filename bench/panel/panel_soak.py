"""How much `kovctl serve` grows over a soak of random valid commands from
the token holder (default 100,000), beside the simulator's trace ring,
which fills to its configured size over any long run.

    /usr/bin/python3 bench/panel/panel_soak.py KOVCTL [COUNT]

Prints the resident size at the start, after a warm-up and at the end, and
the growth beyond the trace ring. Linux only (it reads /proc)."""

import http.client
import json
import os
import random
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "panel"))
from panel_server import PanelServer  # noqa: E402

TRACE_RING_BYTES = 16 << 20  # the simulator's default: 1 Mi entries of 16 bytes
MIB = 1 << 20


def resident(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def command(rng):
    ch = str(rng.randrange(8))
    axis = str(rng.randrange(3))
    number = lambda low, high: str(rng.randint(low, high))  # noqa: E731
    choices = [
        ["pwm", "duty", "2", ch, number(1, 100000), number(0, 100)],
        ["pwm", "duty-count", "2", ch, number(1, 5000), number(1, 5000)],
        ["pwm", "start", "2", ch], ["pwm", "stop", "2", ch],
        ["pwm", "burst", "2", ch, number(0, 1000)],
        ["pwm", "count-mode", "2", ch, rng.choice(["continuous", "burst"])],
        ["pwm", "sync", "2", ch, rng.choice(["on", "off"])], ["pwm", "get-sync", "2"],
        ["pwm", "trigger", "2", ch, rng.choice(["off", "mode1", "mode2"])], ["pwm", "di", "2"],
        ["enc", "mode", "4", axis, rng.choice(["1", "2", "ab"])],
        ["enc", "xor", "4", axis, rng.choice(["on", "off"])], ["enc", "reset", "4", axis],
        ["enc", "count", "4", axis], ["enc", "lines", "4", axis],
        ["plan", "duty", number(1, 100000), number(0, 100)],
        ["sim", "inputs", "2", number(0, 255)],
        ["sim", "move", "4", axis, number(-10000, 10000), number(1, 100000)],
        ["sim", "index", "4", axis, number(0, 1)],
        ["sim", "trigger", "2", rng.choice(["high", "low", "pulse"])],
        ["sim", "set-register", str(rng.randrange(8)), number(0, 2047), number(0, 65535)],
        ["sim", "queue-reads", str(rng.randrange(8)), number(0, 2047)]
        + [number(0, 65535) for _ in range(rng.randint(1, 50))],
        ["sim", "clear-register", str(rng.randrange(8)), number(0, 2047)],
        ["sim", "channel", "2", ch], ["sim", "now"],
    ]
    return rng.choice(choices)


def main():
    kovctl = sys.argv[1:2]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rng = random.Random(int(os.environ.get("KOV_SOAK_SEED", "1")))
    with PanelServer(kovctl) as server:
        start = resident(server.process.pid)
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
        headers = {"Authorization": "Bearer " + server.token, "Content-Type": "application/json"}

        def run(words):
            connection.request("POST", "/api/run", json.dumps({"command": words}), headers)
            answer = connection.getresponse()
            answer.read()
            return answer.status

        began = time.monotonic()
        statuses = {}
        warm = None
        for i in range(count):
            status = run(command(rng))
            statuses[status] = statuses.get(status, 0) + 1
            if i == 1000:
                warm = resident(server.process.pid)
        end = resident(server.process.pid)
        print("%d commands in %.0f s, HTTP statuses %s" % (count, time.monotonic() - began,
                                                          statuses))
        print("resident: start %.1f MiB, after 1000 %.1f MiB, end %.1f MiB"
              % (start / MIB, (warm or 0) / MIB, end / MIB))
        print("growth beyond the trace ring: %.1f MiB"
              % ((end - start - TRACE_RING_BYTES) / MIB))


if __name__ == "__main__":
    main()
