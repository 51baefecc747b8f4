"""Thousands of malformed, mutated and oversized requests against
`kovctl serve`, each on a connection of its own with a timeout: the server
must neither crash nor hang, and still answer a good request at the end.
Bounded by a request count and a time limit; the seed is printed so that a
failure can be replayed. Run: fuzz_requests.py [COUNT] -- KOVCTL..."""

import os
import random
import socket
import sys
import time

from panel_server import PanelServer, kovctl_command

KOVCTL = kovctl_command()
COUNT = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
TIME_LIMIT = 120  # seconds for all requests
REPLY_SECONDS = 15  # a request answered (or the connection closed) within this

METHODS = [b"GET", b"POST", b"PUT", b"HEAD", b"DELETE", b"OPTIONS", b"G\x00T", b"", b"POST POST"]
PATHS = [b"/", b"/index.html", b"/panel.js", b"/api/state", b"/api/live", b"/api/run",
         b"/api/clock", b"/api/scope?since=18446744073709551615&window_us=-1", b"/api/events",
         b"/api/scope?since=abc", b"/%00", b"/../../etc/passwd", b"*", b"http://x/", b"/?token=%zz",
         b"/api/session", b"/api/link", b"/?code=%zz", b"/index.html?code=0&code=1"]
BODIES = [b'{"command":"pwm duty 2 0 1000 25"}', b'{"command":["sim","move","4","0","5","9"]}',
          b'{"command":"enc count 4 0"}', b'{"running":true,"speed":1e308}', b'{"step_us":1}',
          b'{"command":"\\ud800"}', b'{"command":[{"a":1}]}', b'[', b'{"command":"' + b"a " * 4000 + b'"}',
          b'{"speed":"NaN"}', b'{"command":"sim place 3 pwm"}', b'{"command":"pwm init 2"}',
          b'{"code":"', b'{"code":"' + b"0" * 32 + b'"}', b'{"code":""}', b'"code":{"code":1}',
          b'{"command":"sim trigger 2 pulse 5000"}']


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        choice = rng.random()
        at = rng.randint(0, max(0, len(data) - 1)) if data else 0
        if choice < 0.3 and data:
            data[at] = rng.randint(0, 255)
        elif choice < 0.5:
            data[at:at] = bytes(rng.randint(0, 255) for _ in range(rng.randint(1, 16)))
        elif choice < 0.7 and data:
            del data[at:at + rng.randint(1, 32)]
        elif choice < 0.85:
            data[at:at] = rng.choice([b"\r\n", b"\r\n\r\n", b"Content-Length: 99999999\r\n",
                                      b"Transfer-Encoding: chunked\r\n", b"%", b"\x00", b"\xff"])
        else:
            data = data[:at] * rng.randint(1, 3)
    return bytes(data)


def request(rng, server):
    method = rng.choice(METHODS)
    path = rng.choice(PATHS)
    body = rng.choice(BODIES) if rng.random() < 0.7 else b""
    headers = [b"Host: " + server.host().encode()]
    if rng.random() < 0.8:
        headers.append(b"Authorization: Bearer " + server.token.encode())
    if rng.random() < 0.5:
        headers.append(b"Content-Type: application/json")
    if rng.random() < 0.2:
        headers.append(b"Origin: http://" + rng.choice([server.host().encode(), b"evil"]))
    if rng.random() < 0.05:
        headers.append(b"X-Fill: " + b"z" * rng.randint(1, 20000))
    headers.append(b"Content-Length: %d" % len(body))
    data = method + b" " + path + b" HTTP/1.1\r\n" + b"\r\n".join(headers) + b"\r\n\r\n" + body
    kind = rng.random()
    if kind < 0.6:
        data = mutate(rng, data)
    elif kind < 0.65:
        data = bytes(rng.randint(0, 255) for _ in range(rng.randint(0, 4096)))
    return data


def send(server, data):
    """Sends data, half-closes, reads until the server closes or a reply
    ended; False when the server neither answered nor closed in time."""
    with socket.create_connection(("127.0.0.1", server.port), timeout=REPLY_SECONDS) as s:
        try:
            s.sendall(data)
            s.shutdown(socket.SHUT_WR)
            deadline = time.monotonic() + REPLY_SECONDS
            while time.monotonic() < deadline:
                chunk = s.recv(65536)
                if not chunk or b"text/event-stream" in chunk:
                    return True
        except socket.timeout:
            return False
        except OSError:  # the server closed first, e.g. after refusing the headers
            return True
    return False


def main():
    seed = int(os.environ.get("KOV_FUZZ_SEED", random.randrange(1 << 30)))
    print("seed", seed, "requests", COUNT)
    rng = random.Random(seed)
    with PanelServer(KOVCTL) as server:
        server.request("POST", "/api/clock", {"running": False})
        start = time.monotonic()
        sent = 0
        while sent < COUNT and time.monotonic() - start < TIME_LIMIT:
            data = request(rng, server)
            if not send(server, data):
                print("no answer within %d s to request %d: %r" % (REPLY_SECONDS, sent, data[:300]))
                return 1
            if not server.alive():
                print("the server ended at request %d: %r\n%s" % (sent, data[:300], server.log()))
                return 1
            sent += 1
        status, _, state = server.request("GET", "/api/state")
        if status != 200 or not server.alive():
            print("no good answer after the fuzzing:", status, state)
            return 1
        print("%d requests in %.1f s; the server still answers" % (sent, time.monotonic() - start))
    return 0


if __name__ == "__main__":
    sys.exit(main())
