#!/usr/bin/env bash
# What a command call costs the program's main thread on a connection the page keeps, for builds
# side by side. Each program runs in a home of its own and makes `get_config` calls one after the
# other on one kept connection (its first call left out).
#   bench/kept_calls.sh PROGRAM [PEER ...]   e.g. build/release/brevolin /old/build/release/brevolin
# Time (the default): the rounds alternate between the programs, so that the machine's load falls
# on all alike; a round is CALLS calls, its figure the main thread's time on a processor over the
# round (/proc/<pid>/task/<pid>/schedstat) per call, and the client's median wait.
#   ROUNDS=20 CALLS=200 bench/kept_calls.sh ...
# Instructions (INSTRUCTIONS=1): each program runs under valgrind's callgrind, which counts the
# main thread's instructions over CALLS calls, whatever else the machine does; RUNS runs each,
# alternating, and the median.
#   INSTRUCTIONS=1 RUNS=3 CALLS=2000 bench/kept_calls.sh ...
set -euo pipefail
cd "$(dirname "$0")/.."
(($# >= 1)) || { sed -n 2,13p "$0"; exit 2; }
exec python3 - "$@" <<'PY'
import glob, json, os, socket, statistics, subprocess, sys, tempfile, time

INSTRUCTIONS = os.environ.get("INSTRUCTIONS") == "1"
ROUNDS = int(os.environ.get("ROUNDS", "20"))
RUNS = int(os.environ.get("RUNS", "3"))
CALLS = int(os.environ.get("CALLS", "2000" if INSTRUCTIONS else "200"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    def __init__(self, binary, root, counted=False):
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
        self.counts = os.path.join(root, "callgrind.out")
        command = [binary, "--web"]
        if counted:
            command = ["valgrind", "--tool=callgrind", "--separate-threads=yes", "--instr-atstart=no",
                       f"--callgrind-out-file={self.counts}"] + command
        self.proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        bridge = os.path.join(run, "app.brevolin.desktop", "bridge.json")
        for _ in range(1200):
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

    def calls(self, before=None, after=None):
        """CALLS calls on one kept connection, after its first; the client's waits."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=60) as s:
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.sendall(self.call)
            self.answer(s)
            if before:
                before()
            waits = []
            for _ in range(CALLS):
                start = time.perf_counter()
                s.sendall(self.call)
                self.answer(s)
                waits.append(time.perf_counter() - start)
            if after:
                after()
        return waits

    def timed_round(self):
        """Main-thread microseconds a call, and the median wait in ms."""
        before = self.main_thread_ns()
        waits = self.calls()
        return (self.main_thread_ns() - before) / CALLS / 1000, statistics.median(waits) * 1000

    def counted_run(self):
        """The main thread's instructions a call."""
        control = lambda *a: subprocess.run(["callgrind_control", *a, str(self.proc.pid)],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            check=True)
        time.sleep(10)  # past the start-up's own work
        self.calls(lambda: control("-i", "on"), lambda: (control("--dump=calls"), control("-i", "off")))
        self.stop()
        for path in glob.glob(self.counts + "*"):
            with open(path) as f:
                head = [line.strip() for _, line in zip(range(40), f)]
            summary = [line for line in head if line.startswith("summary:")]
            if "thread: 1" in head and "desc: Trigger: dump calls" in head and summary:
                return int(summary[0].split()[1]) / CALLS
        sys.exit(f"{self.binary}: no count of its main thread")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=60)


binaries = [os.path.abspath(b) for b in sys.argv[1:]]
with tempfile.TemporaryDirectory() as root:
    load = lambda: open("/proc/loadavg").read().split()[0]
    if INSTRUCTIONS:
        counts = {b: [] for b in binaries}
        for r in range(RUNS):
            for i, b in enumerate(binaries):
                counts[b].append(Program(b, os.path.join(root, f"{r}-{i}"), counted=True).counted_run())
        print(f"{RUNS} runs of {CALLS} calls on a kept connection each, under callgrind, alternating")
        for b in binaries:
            print(f"  main thread {statistics.median(counts[b]):9,.0f} instructions a call "
                  f"(runs {min(counts[b]):,.0f}-{max(counts[b]):,.0f})   {b}")
        sys.exit(0)
    programs = [Program(b, os.path.join(root, str(i))) for i, b in enumerate(binaries)]
    try:
        time.sleep(5)  # past the start-up's own work
        figures = {p.binary: [] for p in programs}
        for r in range(ROUNDS):
            for p in programs if r % 2 == 0 else reversed(programs):
                figures[p.binary].append(p.timed_round())
        print(f"{ROUNDS} rounds of {CALLS} calls on a kept connection each, alternating; load {load()}")
        for p in programs:
            cpu = [c for c, _ in figures[p.binary]]
            wait = [w for _, w in figures[p.binary]]
            print(f"  main thread {statistics.median(cpu):7.1f} us a call (rounds {min(cpu):.1f}-{max(cpu):.1f}), "
                  f"median wait {statistics.median(wait):5.2f} ms   {p.binary}")
    finally:
        for p in programs:
            if p.proc.poll() is None:
                p.stop()
PY
