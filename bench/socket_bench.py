#!/usr/bin/env python3
"""Socket-mode round trips: one client sending lines one after the other, then several at once.

Starts the headless console, types "api" into it, connects to the loopback listener, sends the
token that socket mode keeps in the fresh home's user area, then `make "x :x + 1` lines, each after the reply to the previous one. Prints lines per second and
the median and 99th-percentile time from sending a line to reading its "OK.".

    bench/socket_bench.py --console build/release/tools/gq-console/gq-console [--lines 10000]
"""

import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def connect(port, deadline):
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return s
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class Lines:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def next(self):
        while b"\r\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("server closed")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line


def read_token(home, deadline):
    path = os.path.join(home, "gyroquill", "api.token")
    while True:
        try:
            with open(path, "rb") as f:
                token = f.read().strip()
            if token:
                return token
        except OSError:
            pass
        if time.monotonic() > deadline:
            raise TimeoutError("no token in " + path)
        time.sleep(0.05)


def run_client(port, token, count, times, errors):
    try:
        s = connect(port, time.monotonic() + 20)
        lines = Lines(s)
        s.sendall(token + b"\r\n")
        welcome = lines.next()
        if welcome != b"Welcome to Gyroquill socketmode":
            raise RuntimeError(f"not admitted: {welcome!r}")
        s.sendall(b'make "x 0\r\n')
        lines.next()
        for _ in range(count):
            t0 = time.perf_counter()
            s.sendall(b'make "x :x + 1\r\n')
            reply = lines.next()
            times.append(time.perf_counter() - t0)
            if reply != b"OK.":
                errors.append(reply)
        s.close()
    except Exception as e:  # noqa: BLE001 - reported below
        errors.append(str(e).encode())


def report(title, times, elapsed, errors):
    times.sort()
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))] if times else float("nan")
    print(f"{title}: {len(times)} lines in {elapsed:.2f} s, {len(times) / elapsed:.0f} lines/s, "
          f"median {statistics.median(times) * 1000:.3f} ms, p99 {p99 * 1000:.3f} ms"
          + (f", {len(errors)} errors (first: {errors[0]!r})" if errors else ""))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--console", required=True)
    ap.add_argument("--lines", type=int, default=10000)
    ap.add_argument("--clients", type=int, default=10)
    ap.add_argument("--port", type=int, default=1967)
    args = ap.parse_args()

    home = tempfile.mkdtemp(prefix="gq-socket-bench-")
    env = dict(os.environ, HOME=home)
    console = subprocess.Popen([args.console, "--no-startup", "--timeout", "3600"], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    try:
        console.stdin.write(b"api\n")
        console.stdin.flush()

        token = read_token(home, time.monotonic() + 20)
        times, errors = [], []
        t0 = time.perf_counter()
        run_client(args.port, token, args.lines, times, errors)
        report("one client", times, time.perf_counter() - t0, errors)

        per = max(1, args.lines // args.clients)
        all_times, all_errors = [], []
        threads = [threading.Thread(target=run_client, args=(args.port, token, per, all_times, all_errors))
                   for _ in range(args.clients)]
        t0 = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        report(f"{args.clients} clients", all_times, time.perf_counter() - t0, all_errors)
    finally:
        console.stdin.close()
        console.terminate()
        console.wait(timeout=30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
