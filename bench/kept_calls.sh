#!/usr/bin/env bash
# What a command call costs the program's main thread on a connection the page keeps, for builds
# side by side: each program runs in a home of its own, and the rounds alternate between them, so
# that the machine's load falls on all alike. A round is CALLS `get_config` calls one after the
# other on one kept connection; its figure is the main thread's time on a processor (from
# /proc/<pid>/task/<pid>/schedstat) over the round, per call, and the client's median wait.
#   bench/kept_calls.sh PROGRAM [PEER ...]        (e.g. build/release/brevolin /old/build/release/brevolin)
#   ROUNDS=20 CALLS=200 bench/kept_calls.sh ...
set -euo pipefail
cd "$(dirname "$0")/.."
(($# >= 1)) || { sed -n 2,8p "$0"; exit 2; }
exec python3 - "$@" <<'PY'
import json, os, socket, statistics, subprocess, sys, tempfile, time

ROUNDS = int(os.environ.get("ROUNDS", "20"))
CALLS = int(os.environ.get("CALLS", "200"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    def __init__(self, binary, root):
        self.binary = binary
        home, run, bindir = (os.path.join(root, d) for d in ("home", "run", "bin"))
        for d in (home, run, bindir):
            os.makedirs(d, mode=0o700)
        with open(os.path.join(bindir, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(bindir, "xdg-open"), 0o755)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=home, XDG_RUNTIME_DIR=run, PATH=bindir + ":" + env.get("PATH", ""),
                   BREVOLIN_PORT=str(free_port()), DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(root, "no-bus"),
                   ASAN_OPTIONS="detect_leaks=0")
        self.proc = subprocess.Popen([binary, "--web"], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        bridge = os.path.join(run, "app.brevolin.desktop", "bridge.json")
        for _ in range(600):
            try:
                with open(bridge) as f:
                    b = json.load(f)
                self.port, self.token = b["port"], b["token"]
                break
            except (OSError, ValueError, KeyError):
                time.sleep(0.05)
        else:
            sys.exit(f"{binary} wrote no bridge file")
        body = b"{}"
        self.call = (f"POST /api/invoke/get_config HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                     f"X-Brevolin-Token: {self.token}\r\nContent-Type: application/json\r\n"
                     f"Content-Length: {len(body)}\r\n\r\n").encode() + body

    def main_thread_ns(self):
        with open(f"/proc/{self.proc.pid}/task/{self.proc.pid}/schedstat") as f:
            return int(f.read().split()[0])

    def answer(self, s):
        data = b""
        while b"\r\n\r\n" not in data:
            data += s.recv(65536)
        head, rest = data.split(b"\r\n\r\n", 1)
        length = int(head.split(b"Content-Length: ", 1)[1].split(b"\r\n", 1)[0])
        while len(rest) < length:
            rest += s.recv(65536)
        if not head.startswith(b"HTTP/1.1 200"):
            sys.exit(f"{self.binary}: {head[:40]}")

    def round(self):
        """Main-thread microseconds per call and the median wait in ms, over CALLS calls on one
        kept connection."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.sendall(self.call)  # the connection's first call, left out
            self.answer(s)
            waits = []
            before = self.main_thread_ns()
            for _ in range(CALLS):
                start = time.perf_counter()
                s.sendall(self.call)
                self.answer(s)
                waits.append(time.perf_counter() - start)
            spent = self.main_thread_ns() - before
        return spent / CALLS / 1000, statistics.median(waits) * 1000


with tempfile.TemporaryDirectory() as root:
    programs = [Program(os.path.abspath(b), os.path.join(root, str(i))) for i, b in enumerate(sys.argv[1:])]
    try:
        time.sleep(5)  # past the start-up's own work
        figures = {p.binary: [] for p in programs}
        for r in range(ROUNDS):
            for p in programs if r % 2 == 0 else reversed(programs):
                figures[p.binary].append(p.round())
        load = open("/proc/loadavg").read().split()[0]
        print(f"{ROUNDS} rounds of {CALLS} calls on a kept connection each, alternating; load {load}")
        for p in programs:
            cpu = [c for c, _ in figures[p.binary]]
            wait = [w for _, w in figures[p.binary]]
            print(f"  main thread {statistics.median(cpu):7.1f} us a call (rounds {min(cpu):.1f}-{max(cpu):.1f}), "
                  f"median wait {statistics.median(wait):5.2f} ms   {p.binary}")
    finally:
        for p in programs:
            p.proc.terminate()
            p.proc.wait(timeout=30)
PY
