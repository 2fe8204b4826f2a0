#!/usr/bin/env python3
"""The bridge under attack by other local users, and the stores under damage.

Runs the real program and, while one command is called every 100 ms over the bridge, holds 100
idle and 16 trickling connections from another uid together with 200 open event streams: every
call must be answered within a second, measured here at the client. Then chunked bodies far past a
command's limit must be refused at the limit with the program's resident memory back within
20 MB, a runtime folder squatted in /tmp by another user must not stop a start without
XDG_RUNTIME_DIR, and a damaged config.json must be kept as config.json.bad and reported in the
frame's warnings.

Usage: attack.py PROGRAM
The other uid is nobody (65534), which needs root; without it those parts say they are skipped.
As root the program runs as the unprivileged user scripts/test.sh makes, "brevolin-test", when
there is one.
"""

import json
import os
import pwd
import selectors
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ATTACKER_UID = 65534
IDLE, TRICKLING, STREAMS = 100, 16, 200
ATTACK_SECONDS = 12
CALL_EVERY = 0.1
CALL_BOUND = 1.0
RSS_BOUND_KIB = 20 * 1024

failures = []


def host_user():
    """The unprivileged user the program runs as when this runs as root, else None."""
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam("brevolin-test")
    except KeyError:
        return None


def give(path, user):
    if user is None:
        return
    for top, dirs, files in os.walk(path):
        os.chown(top, user.pw_uid, user.pw_gid)
        for name in files:
            os.chown(os.path.join(top, name), user.pw_uid, user.pw_gid)


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    """The program with a home of its own, off the desktop, its bridge read from bridge.json."""

    def __init__(self, binary, root, runtime=True, env=None):
        self.root = root
        self.home = os.path.join(root, "home")
        os.makedirs(self.home, exist_ok=True)
        bindir = os.path.join(root, "bin")
        os.makedirs(bindir, exist_ok=True)
        opener = os.path.join(bindir, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(opener, 0o755)
        e = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")}
        e.update(HOME=self.home, PATH=bindir + ":" + e.get("PATH", "/usr/bin:/bin"),
                 DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(root, "no-bus"), BREVOLIN_PORT=str(free_port()),
                 XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        # ASan keeps freed blocks in quarantine on purpose; without it, large blocks go back at free
        # as they do with the system allocator, so resident memory means the same in both builds.
        e["ASAN_OPTIONS"] = e.get("ASAN_OPTIONS", "detect_leaks=0") + ":quarantine_size_mb=0"
        if runtime:
            os.makedirs(os.path.join(root, "run"), mode=0o700, exist_ok=True)
            e["XDG_RUNTIME_DIR"] = os.path.join(root, "run")
            self.bridge_file = os.path.join(root, "run", "app.brevolin.desktop", "bridge.json")
        else:
            self.bridge_file = os.path.join(self.home, ".cache", "app.brevolin.desktop", "runtime", "bridge.json")
        e.update(env or {})
        self.log = open(os.path.join(root, "output.log"), "wb")
        user = host_user()
        give(root, user)
        self.proc = subprocess.Popen([binary, "--web"], env=e, stdout=self.log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL,
                                     user=user.pw_uid if user else None, group=user.pw_gid if user else None,
                                     extra_groups=[] if user else None)
        self.port = self.token = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                with open(self.bridge_file) as f:
                    b = json.load(f)
                self.port, self.token = b["port"], b["token"]
                break
            except (OSError, ValueError, KeyError):
                time.sleep(0.05)

    def output(self):
        with open(os.path.join(self.root, "output.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def request(self, head, body=b"", timeout=10):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
        try:
            s.sendall(head.encode() + body)
            out = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    return out
                out += chunk
        finally:
            s.close()

    def invoke(self, command, args="{}"):
        body = args.encode()
        head = (f"POST /api/invoke/{command} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                f"X-Brevolin-Token: {self.token}\r\nContent-Type: application/json\r\n"
                f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n")
        answer = self.request(head, body)
        status = answer.split(b"\r\n", 1)[0].decode(errors="replace")
        payload = answer.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in answer else b""
        try:
            return status, json.loads(payload)
        except ValueError:
            return status, None

    def wait_for_frame(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            _, answer = self.invoke("frame")
            if answer and answer.get("ok") and answer.get("value") is not None:
                return answer["value"]
            time.sleep(0.2)
        return None

    def resident_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return -1

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        return self.proc.returncode


def attacker(port, ready_fd, stop_fd):
    """In a child running as another uid: idle and trickling connections, re-opened when closed,
    until `stop_fd` ends."""
    os.setgroups([])
    os.setresgid(ATTACKER_UID, ATTACKER_UID, ATTACKER_UID)
    os.setresuid(ATTACKER_UID, ATTACKER_UID, ATTACKER_UID)
    sel = selectors.DefaultSelector()
    line = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + b"x" * 64
    slots = {}
    closed = 0

    def connect(i):
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=2)
            s.setblocking(False)
        except OSError:
            slots[i] = None
            return
        slots[i] = [s, 0, time.monotonic()]
        sel.register(s, selectors.EVENT_READ, i)

    for i in range(IDLE + TRICKLING):
        connect(i)
    os.write(ready_fd, b"r")
    os.close(ready_fd)
    sel.register(stop_fd, selectors.EVENT_READ, "stop")
    stopping = False
    while not stopping:
        for key, _ in sel.select(timeout=0.2):
            i = key.data
            if i == "stop":
                stopping = True
                continue
            try:
                data = key.fileobj.recv(4096)
            except OSError:
                data = b""
            if not data:
                sel.unregister(key.fileobj)
                key.fileobj.close()
                closed += 1
                connect(i)
        now = time.monotonic()
        for i in range(IDLE, IDLE + TRICKLING):
            slot = slots.get(i)
            if slot and now - slot[2] >= 2.0:
                try:
                    slot[0].send(line[slot[1] % len(line):slot[1] % len(line) + 1])
                except OSError:
                    pass
                slot[1] += 1
                slot[2] = now
        for i, slot in list(slots.items()):
            if slot is None:
                connect(i)
    print(f"     the other uid's connections closed by the program during the attack: {closed}", flush=True)
    os._exit(0)


def open_streams(p, n):
    sel = selectors.DefaultSelector()
    streams = []
    for i in range(n):
        surface = "window" if i % 2 == 0 else "popover"
        s = socket.create_connection(("127.0.0.1", p.port), timeout=5)
        s.sendall((f"GET /api/events?surface={surface} HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\n"
                   f"X-Brevolin-Token: {p.token}\r\n\r\n").encode())
        s.setblocking(False)
        state = {"socket": s, "seen": b"", "bytes": 0, "open": True}
        sel.register(s, selectors.EVENT_READ, state)
        streams.append(state)
    return sel, streams


def read_streams(sel, stop):
    while not stop.is_set():
        for key, _ in sel.select(timeout=0.1):
            st = key.data
            try:
                data = st["socket"].recv(1 << 20)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                st["open"] = False
                sel.unregister(st["socket"])
                continue
            st["bytes"] += len(data)
            if len(st["seen"]) < 4096:
                st["seen"] += data[:4096]


def attack(binary, other_uid_ok):
    root = tempfile.mkdtemp(prefix="brevolin-attack-")
    os.chmod(root, 0o755)
    p = Program(binary, root)
    try:
        check(p.port is not None, "the program starts and writes its bridge file")
        if p.port is None:
            print(p.output())
            return
        check(p.wait_for_frame() is not None, "the program samples before the attack")
        child = None
        if other_uid_ok:
            r, w = os.pipe()
            stop_r, stop_w = os.pipe()
            child = os.fork()
            if child == 0:
                os.close(r)
                os.close(stop_w)
                attacker(p.port, w, stop_r)
            os.close(w)
            os.close(stop_r)
            check(os.read(r, 1) == b"r", f"{IDLE} idle and {TRICKLING} trickling connections from uid {ATTACKER_UID}")
            os.close(r)
        else:
            print(f"skip the connections from another uid: this needs root to act as uid {ATTACKER_UID}", flush=True)
        sel, streams = open_streams(p, STREAMS)
        stop = threading.Event()
        reader = threading.Thread(target=read_streams, args=(sel, stop))
        reader.start()
        # The calls start once every stream is open and greeted.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not all(b": connected" in st["seen"] for st in streams):
            time.sleep(0.05)
        times, wrong = [], []
        end = time.monotonic() + ATTACK_SECONDS
        next_call = time.monotonic()
        while time.monotonic() < end:
            started = time.monotonic()
            try:
                status, answer = p.invoke("get_config")
            except OSError as e:
                status, answer = str(e), None
            times.append(time.monotonic() - started)
            if not (status.endswith("200 OK") and answer and answer.get("ok")):
                wrong.append(status)
            next_call += CALL_EVERY
            time.sleep(max(0.0, next_call - time.monotonic()))
        stop.set()
        reader.join()
        alive = sum(1 for st in streams if st["open"] and b": connected" in st["seen"])
        check(alive == STREAMS, f"{alive} of {STREAMS} event streams open and greeted through the attack")
        check(not wrong, f"every call answered ok ({len(times) - len(wrong)} of {len(times)})")
        slowest = max(times) if times else 0
        slow = [f"#{i}: {t * 1000:.0f} ms" for i, t in enumerate(times) if t > 0.3]
        if slow:
            print("     slow calls: " + ", ".join(slow), flush=True)
        print(f"     calls: {len(times)}, median {statistics.median(times) * 1000:.1f} ms, "
              f"slowest {slowest * 1000:.1f} ms", flush=True)
        check(bool(times) and slowest < CALL_BOUND, f"every call answered within {CALL_BOUND:.0f} s")
        for st in streams:
            st["socket"].close()
        if child:
            os.close(stop_w)
            os.waitpid(child, 0)

        # Bodies without an announced length, far past set_config's limit of 1 MiB.
        before = p.resident_kib()
        refused = 0
        for _ in range(8):
            refused += chunked_status(p, "set_config", 40 << 20).startswith("HTTP/1.1 413")
        check(refused == 8, f"chunked 40 MiB bodies refused at the limit ({refused} of 8)")
        status, answer = p.invoke("get_config")
        check(bool(answer and answer.get("ok")), "the bridge answers after the oversized bodies")
        after = p.resident_kib()
        print(f"     resident memory: {before} KiB before, {after} KiB after", flush=True)
        check(after - before < RSS_BOUND_KIB, "resident memory back within 20 MB")
        check(p.stop() == 0, "the program quits cleanly after the attack")
    finally:
        p.stop()
        shutil.rmtree(root, ignore_errors=True)


def chunked_status(p, command, total):
    s = socket.create_connection(("127.0.0.1", p.port), timeout=10)
    try:
        s.sendall((f"POST /api/invoke/{command} HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\n"
                   f"X-Brevolin-Token: {p.token}\r\nContent-Type: application/json\r\n"
                   f"Transfer-Encoding: chunked\r\n\r\n").encode())
        chunk = b"10000\r\n" + b" " * 0x10000 + b"\r\n"
        try:
            for _ in range(total // 0x10000):
                s.sendall(chunk)
            s.sendall(b"0\r\n\r\n")
        except OSError:
            pass  # the program stopped reading: what it answered is below
        answer = b""
        try:
            while True:
                data = s.recv(4096)
                if not data:
                    break
                answer += data
        except OSError:
            pass
        return answer.split(b"\r\n", 1)[0].decode(errors="replace")
    finally:
        s.close()


def squatted_tmp(binary):
    user = host_user()
    uid = user.pw_uid if user else os.getuid()
    squat = f"/tmp/app.brevolin.desktop-{uid}"
    made = False
    if not os.path.lexists(squat):
        os.mkdir(squat, 0o700)
        os.chown(squat, ATTACKER_UID, ATTACKER_UID)
        made = True
    root = tempfile.mkdtemp(prefix="brevolin-squat-")
    p = Program(binary, root, runtime=False)
    try:
        check(p.port is not None, f"starts without XDG_RUNTIME_DIR while {squat} belongs to another user")
        if p.port is not None:
            status, answer = p.invoke("get_config")
            check(bool(answer and answer.get("ok")), "and answers over a bridge found below its own cache folder")
    finally:
        p.stop()
        shutil.rmtree(root, ignore_errors=True)
        if made:
            os.rmdir(squat)


def damaged_config(binary):
    root = tempfile.mkdtemp(prefix="brevolin-damage-")
    try:
        p = Program(binary, root)
        _, machine = p.invoke("machine") if p.port else (None, None)
        support = machine["value"]["supportDir"] if machine and machine.get("ok") else None
        p.stop()
        check(support is not None, "the program names its support folder")
        if support is None:
            return
        os.makedirs(support, exist_ok=True)
        damaged = '{"config": {"fastSecs": '
        with open(os.path.join(support, "config.json"), "w") as f:
            f.write(damaged)
        p = Program(binary, root)  # hands the new file to the program's user too
        frame = p.wait_for_frame()
        warnings = json.dumps(frame.get("warnings") if frame else None)
        check("config.json" in warnings, f"the frame's warnings name the damaged config.json: {warnings}")
        try:
            with open(os.path.join(support, "config.json.bad")) as f:
                kept = f.read()
        except OSError:
            kept = None
        check(kept == damaged, "the damaged file is kept as config.json.bad")
        p.stop()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    root_user = os.geteuid() == 0
    started = time.monotonic()
    attack(binary, root_user)
    if root_user:
        squatted_tmp(binary)
    else:
        print("skip the squatted /tmp folder: making a folder another user owns needs root", flush=True)
    damaged_config(binary)
    print(f"attack: {time.monotonic() - started:.0f} s, {len(failures)} failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
