#!/usr/bin/env python3
"""The bridge under attack by other local users, and the stores under damage.

Runs the real program, with the descriptor limit most desktops set (1,024), and, while the
program's own user calls one command every 100 ms over the bridge, holds 100 idle and 16
trickling connections from another uid together with 200 of the user's event streams: every call
must be answered within a second, measured at the client. Then come floods from other accounts
that reopen at once whatever the program closes: 250 event streams without the key, 2,000 idle
connections, 256 trickling connections from each of two accounts, and 128 page requests from each
of two accounts that announce a 2 MiB body, send half and hold the rest; through each, every call
of the user's must again be answered within a second, with the program's resident memory within
20 MB of where it was. Before them, a page request announcing a body no memory could hold must be
refused, the program answering on; after them, the user's calls are timed idle and then while two
accounts ask for the page's script again and again on 128 keep-alive connections each: within a
second, and the median within ten times the idle one. Then chunked bodies far past a command's
limit must be refused at the limit with the program's resident memory back within 20 MB, a
runtime folder squatted in /tmp by another user must not stop a start without XDG_RUNTIME_DIR,
request heads from other accounts must cost the program little: a head of too many lines or
bytes is refused, a page file is sent whole whatever range is asked, with nothing written to the
program's output, and the user's connection is kept for the next call; then, while two accounts
send heads of 12,000 lines, 62 KB headers, 6,092 ranges or key-less command heads again and
again (also led by a blank line, which the server skips), or open, send and reset connections,
the user's calls on their kept connection are answered within a second, the median within ten
times the idle one, and resident memory stays within 20 MB of where it was before the first of
these floods; while two accounts hold request heads part-way where a peek cannot see all that
came (an urgent byte in them, or 7,900 bytes sent a byte a segment), the program's main thread
runs under 20 ms of a processor for each of the user's calls and sleeps at least half as often as
idle; and while they send heads of about 8 KB a byte a segment, a byte every half millisecond on each
of 64 connections, the user's calls on a kept connection and on new ones are answered within a second
and the main thread sleeps at least half as often as idle. The main thread's cost is counted against
the calls and the idle program, not the time, which a machine with every core busy stretches. A
damaged config.json must be
reported in the frame's warnings, left as it is, and kept as config.json.bad by the first save.
Requests sent together before a half-close are handed to the server one at a time: with GLib's
criticals fatal, the user's client and two other accounts send shapes of them that end cut off
rather than answered, each 200 times, then for 10 s a random mix of pipelines, often with the
first bytes of another request after them, ended by half-closes, closes and resets, at once or
once some or all of the answers came; every connection must be ended by the program and give back
its socket, and the program must answer on and report nothing.

Usage: attack.py PROGRAM [trickle|hand-back]
"trickle" runs only the heads sent a byte a segment by two other accounts, 32 connections each,
a byte every half millisecond on each: the user's calls and the main thread's time through them.
"hand-back" runs only the requests sent together and cut off, and the random mix.
BREVOLIN_LONG=1 makes each flood last a minute and the random mix a minute and a half, and adds
3,000 connections opened at once.
The other uids are nobody (65534) and the accounts brevolin-other1 and brevolin-other2 (made when
missing), which needs root; without it those parts say they are skipped. As root the program and
the user's calls run as the unprivileged user scripts/test.sh makes, "brevolin-test", when there
is one.
"""

import contextlib
import errno
import json
import os
import pwd
import http.client
import random
import re
import resource
import select
import selectors
import shutil
import signal
import struct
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
# What most desktops give a program: the program's caps follow from it.
DESCRIPTOR_LIMIT = 1024
OTHER_ACCOUNTS = ("brevolin-other1", "brevolin-other2")
LONG = os.environ.get("BREVOLIN_LONG") == "1"
FLOOD_SECONDS = 60 if LONG else 8
ASSET_FLOOD_SECONDS = 60 if LONG else 10
HEAD_FLOOD_SECONDS = 60 if LONG else 6
IDLE_SECONDS = 5
# Heads sent a byte a segment: a byte on each connection this often, for this long.
TRICKLE_GAP = 0.0005
TRICKLE_SECONDS = 60 if LONG else 10
# Requests sent together before a half-close, then cut: each shape this many times, then a random
# mix of pipelines, half-closes and resets for this long.
HAND_BACK_REPEATS = 200
HAND_BACK_MIX_SECONDS = 90 if LONG else 10
# The main thread's processor time per call of the user's while other accounts hold heads
# part-way: counted against the work done rather than the time, which a machine with every core
# busy stretches.
HELD_MS_PER_CALL = 20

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


def desktop_limit():
    resource.setrlimit(resource.RLIMIT_NOFILE, (DESCRIPTOR_LIMIT, DESCRIPTOR_LIMIT))


def other_account(name):
    """The local account `name`, made when missing."""
    try:
        return pwd.getpwnam(name)
    except KeyError:
        subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name], check=True)
        return pwd.getpwnam(name)


def become(uid, gid, files=None):
    """Turns this (forked) process into `uid`, with room for `files` descriptors."""
    if files:
        resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
    os.setgroups([])
    os.setresgid(gid, gid, gid)
    os.setresuid(uid, uid, uid)


def as_user(user, work):
    """The JSON result of `work()`, run in a child as `user` (here when None)."""
    if user is None:
        return work()
    r, w = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(r)
        try:
            become(user.pw_uid, user.pw_gid)
            out = json.dumps(work()).encode()
        except BaseException as e:  # noqa: BLE001 - the parent reports it
            out = json.dumps({"error": repr(e)}).encode()
        with os.fdopen(w, "wb") as f:
            f.write(out)
        os._exit(0)
    os.close(w)
    with os.fdopen(r, "rb") as f:
        data = f.read()
    os.waitpid(child, 0)
    return json.loads(data) if data else {"error": "no answer from the child"}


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
                                     extra_groups=[] if user else None, preexec_fn=desktop_limit)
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

    def main_thread_time(self):
        """Nanoseconds the program's main thread (its main loop) has run on a processor, and has
        waited for one while it could run."""
        with open(f"/proc/{self.proc.pid}/task/{self.proc.pid}/schedstat") as f:
            running, waiting = f.read().split()[:2]
        return int(running), int(waiting)

    def main_thread_sleeps(self):
        """Times the program's main thread has gone to sleep: for its next event, mostly."""
        with open(f"/proc/{self.proc.pid}/task/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
        return -1

    def cpu_ticks(self):
        """Clock ticks the whole program has run on a processor, user and system."""
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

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


def receive(s):
    """What a non-blocking socket has to read: None when nothing yet, b"" at its end."""
    try:
        return s.recv(1 << 20)
    except BlockingIOError:
        return None
    except OSError:
        return b""


def flooder(port, kind, count, ready_fd, stop_fd, path="/"):
    """In a child running as another account: `count` connections of one kind, each opened again
    at once when the program closes it, until `stop_fd` ends. "idle" sends nothing, "trickle" one
    byte of a request head a second, "stream" asks for the event stream without the key, "held"
    asks for the page announcing a 2 MiB body, sends 1 MiB of it and holds the rest back (opened
    again about a second after the program closes it: each costs the system a megabyte to carry),
    and "asset" asks for `path` again and again on its keep-alive connection, reading every
    answer."""
    sel = selectors.DefaultSelector()
    ask = f"GET /api/events?surface=window HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
    head = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + b"x" * 4096
    held = (f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: {2 << 20}\r\n\r\n".encode()
            + b"x" * (1 << 20))
    again = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
    sent = {}
    got = {}  # "asset": the answer being read
    later = []  # "held": when to open again the connections the program closed
    opened = answers = 0

    def connect():
        nonlocal opened
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        if s.connect_ex(("127.0.0.1", port)) not in (0, errno.EINPROGRESS):
            s.close()
            return False
        sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE)
        sent[s] = 0
        got[s] = [b"", None]
        opened += 1
        return True

    def read_answers(s, data):
        """Counts the answers that `data` completes on `s`, asking again after each."""
        nonlocal answers
        state = got[s]  # [head read so far, body bytes still to come or None]
        while True:
            if state[1] is None:
                state[0] += data
                end = state[0].find(b"\r\n\r\n")
                if end < 0:
                    return
                state[1] = 0
                for line in state[0][:end].split(b"\r\n")[1:]:
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        state[1] = int(value.strip())
                data, state[0] = state[0][end + 4:], b""
            n = min(state[1], len(data))
            state[1] -= n
            data = data[n:]
            if state[1] > 0:
                return
            state[1] = None
            answers += 1
            try:
                s.send(again)
            except OSError:
                pass
            if not data:
                return

    missing = sum(not connect() for _ in range(count))
    os.write(ready_fd, b"r")
    os.close(ready_fd)
    sel.register(stop_fd, selectors.EVENT_READ, "stop")
    started = last_byte = time.monotonic()
    while True:
        for key, events in sel.select(timeout=0.05):
            if key.data == "stop":
                done = f", {answers} answers read" if kind == "asset" else ""
                # One write, so that the lines of flooders stopping together do not mix.
                os.write(1, f"     {kind}: {opened} connections opened{done} in {time.monotonic() - started:.0f} s\n".encode())
                os._exit(0)
            s = key.fileobj
            if events & selectors.EVENT_WRITE:
                try:
                    if kind == "held":
                        sent[s] += s.send(held[sent[s]:])
                        if sent[s] < len(held):
                            continue
                    elif kind == "stream":
                        s.send(ask)
                    elif kind == "asset":
                        s.send(again)
                except OSError:
                    pass
                sel.modify(s, selectors.EVENT_READ)
                continue
            data = receive(s)
            if data is None:
                continue
            if not data:
                sel.unregister(s)
                del sent[s], got[s]
                s.close()
                if kind == "held":
                    later.append(time.monotonic() + 0.5 + random.random())
                    later.sort()
                else:
                    missing += 1
            elif kind == "asset":
                read_answers(s, data)
        while later and later[0] <= time.monotonic():
            later.pop(0)
            missing += 1
        while missing and connect():
            missing -= 1
        if kind == "trickle" and time.monotonic() - last_byte >= 1.0:
            last_byte = time.monotonic()
            for s, n in sent.items():
                try:
                    s.send(head[n % len(head):n % len(head) + 1])
                    sent[s] = n + 1
                except OSError:
                    pass


FLOODS = [
    ("250 event streams without the key from another account", [(0, "stream", 250)]),
    ("2,000 idle connections from another account", [(0, "idle", 2000)]),
    ("256 trickling connections from each of two other accounts", [(0, "trickle", 256), (1, "trickle", 256)]),
    ("128 bodies of 2 MiB announced on the page, half sent and held, from each of two other accounts",
     [(0, "held", 128), (1, "held", 128)]),
] + ([("3,000 connections opened at once from another account", [(0, "idle", 3000)])] if LONG else [])


def start_flood(port, attackers, work=None):
    """One flooder child per (uid, gid, kind, count[, path]), each running once its connections
    are opened (by `work`, flooder when None); stop_flood ends them."""
    stop_r, stop_w = os.pipe()
    children = []
    for uid, gid, kind, count, *path in attackers:
        r, w = os.pipe()
        child = os.fork()
        if child == 0:
            os.close(r)
            os.close(stop_w)
            become(uid, gid, files=count + 64)
            (work or flooder)(port, kind, count, w, stop_r, *path)
        os.close(w)
        os.read(r, 1)
        os.close(r)
        children.append(child)
    os.close(stop_r)
    return stop_w, children


def stop_flood(flood):
    stop_w, children = flood
    os.close(stop_w)
    for child in children:
        os.waitpid(child, 0)


@contextlib.contextmanager
def running(binary, prefix, when, env=None):
    """The program in a folder of its own, started and sampling (else None), stopped and removed
    after."""
    root = tempfile.mkdtemp(prefix=prefix)
    os.chmod(root, 0o755)
    p = Program(binary, root, env=env)
    try:
        check(p.port is not None, f"the program starts and writes its bridge file {when}")
        if p.port is None:
            print(p.output())
            yield None
        else:
            check(p.wait_for_frame() is not None, f"the program samples {when}")
            yield p
    finally:
        p.stop()
        shutil.rmtree(root, ignore_errors=True)


def floods(binary):
    others = [other_account(name) for name in OTHER_ACCOUNTS]
    with running(binary, "brevolin-flood-", "before the floods") as p:
        if p is None:
            return
        one_request(p, others)
        for what, attackers in FLOODS:
            print(f"     flood: {what}, {FLOOD_SECONDS} s", flush=True)
            before = p.resident_kib()
            flood = start_flood(p.port, [(others[which].pw_uid, others[which].pw_gid, kind, count)
                                         for which, kind, count in attackers])
            result = as_user(host_user(), lambda: call_every(p, FLOOD_SECONDS))
            result["peak_kib"] = max(result.get("peak_kib", -1), p.resident_kib())
            stop_flood(flood)
            report_calls(result, f"the user's calls through {what}")
            report_memory(before, result, what)
        asset_flood(p, others)
        check(p.stop() == 0, "the program quits cleanly after the floods")


def one_request(p, others):
    """The one request that once ended the program: a page asked for with a body no memory holds."""
    huge = (f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\nContent-Length: 99999999999999\r\n"
            "\r\n")
    for other in others:
        answer = as_user(other, lambda: p.request(huge, timeout=5).split(b"\r\n", 1)[0].decode(errors="replace"))
        check(answer == "HTTP/1.1 413 Payload Too Large",
              f"{other.pw_name}'s page request announcing a body of 99,999,999,999,999 bytes is refused: {answer}")
        _, config = p.invoke("get_config")
        check(p.proc.poll() is None and bool(config and config.get("ok")), "and the program answers on")


def asset_flood(p, others, connections=128):
    """The user's calls while idle, then while two other accounts ask again and again for the
    page's script on keep-alive connections, side by side in one run."""
    page = p.request(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\nConnection: close\r\n\r\n").decode(errors="replace")
    found = re.search(r'"(/assets/index-[^"]+\.js)"', page)
    check(found is not None, "the page names its script")
    if not found:
        return
    idle = as_user(host_user(), lambda: call_every(p, IDLE_SECONDS))
    what = f"{connections} connections from each of two other accounts asking for {found.group(1)} again and again"
    print(f"     flood: {what}, {ASSET_FLOOD_SECONDS} s", flush=True)
    before = p.resident_kib()
    flood = start_flood(p.port, [(o.pw_uid, o.pw_gid, "asset", connections, found.group(1)) for o in others])
    result = as_user(host_user(), lambda: call_every(p, ASSET_FLOOD_SECONDS))
    result["peak_kib"] = max(result.get("peak_kib", -1), p.resident_kib())
    stop_flood(flood)
    # Idle again right after: the idle calls bracket the flood, so a machine that got busier or
    # quieter meanwhile (other tests, other builds) moves the idle figure with the flood's.
    idle_after = as_user(host_user(), lambda: call_every(p, IDLE_SECONDS))
    report_calls(result, f"the user's calls through {what}")
    report_memory(before, result, what)
    idle_times = (idle.get("times") or []) + (idle_after.get("times") or []) or [0]
    times = result.get("times") or [float("inf")]
    idle_median, median = statistics.median(idle_times), statistics.median(times)
    print(f"     get_config idle (before and after): median {idle_median * 1000:.1f} ms, slowest {max(idle_times) * 1000:.1f} ms; "
          f"under the page-file flood: median {median * 1000:.1f} ms, slowest {max(times) * 1000:.1f} ms", flush=True)
    check(median <= 10 * max(idle_median, 0.001),
          "the user's median call under the page-file flood within 10 times the idle median")


def flooder_ready(ep, ready_fd, stop_fd):
    """Tells the parent that a flooder's connections are open and listens for its stop on `ep`:
    when the flood began."""
    os.write(ready_fd, b"r")
    os.close(ready_fd)
    ep.register(stop_fd, select.EPOLLIN)
    return time.monotonic()


def flooder_done(kind, opened, started):
    os.write(1, f"     {kind}: {opened} connections opened in {time.monotonic() - started:.0f} s\n".encode())
    os._exit(0)


def head_flooder(port, kind, count, ready_fd, stop_fd, head):
    """In a child running as another account: `count` connections, each sending `head` and opened
    again at once when the program closes it, until `stop_fd` ends. "unread" reads nothing of the
    answer, "again" reads it to its end, and "churn" resets the connection as soon as the head is
    sent."""
    ep = select.epoll()
    conns = {}  # descriptor: [socket, bytes of the head sent]
    opened = 0

    def connect():
        nonlocal opened
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        if kind == "churn":
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        if s.connect_ex(("127.0.0.1", port)) not in (0, errno.EINPROGRESS):
            s.close()
            return False
        conns[s.fileno()] = [s, 0]
        ep.register(s.fileno(), select.EPOLLOUT | select.EPOLLRDHUP)
        opened += 1
        return True

    def drop(fd):
        ep.unregister(fd)
        conns.pop(fd)[0].close()

    missing = sum(not connect() for _ in range(count))
    started = flooder_ready(ep, ready_fd, stop_fd)
    while True:
        for fd, ev in ep.poll(0.05):
            if fd == stop_fd:
                flooder_done(kind, opened, started)
            s, sent = conns[fd]
            if ev & (select.EPOLLERR | select.EPOLLHUP):
                drop(fd)
                missing += 1
            elif ev & select.EPOLLOUT:
                try:
                    conns[fd][1] = sent = sent + s.send(head[sent:])
                except BlockingIOError:
                    continue
                except OSError:
                    sent = -1
                if sent < 0 or (sent == len(head) and kind == "churn"):
                    drop(fd)
                    missing += 1
                elif sent == len(head):
                    ep.modify(fd, select.EPOLLRDHUP | (select.EPOLLIN if kind == "again" else 0))
            elif kind != "again":
                drop(fd)  # the program closed its side
                missing += 1
            elif receive(s) == b"":
                drop(fd)
                missing += 1
        while missing and connect():
            missing -= 1


def partial_flooder(port, kind, count, ready_fd, stop_fd, head):
    """In a child running as another account: `count` connections, each holding a part of `head`
    where a peek of the program's socket cannot see all that came, until `stop_fd` ends: "urgent"
    sends an urgent byte inside it, "segments" sends 7,900 bytes of it one byte a segment. A
    connection the program closes is opened again a second later."""
    ep = select.epoll()
    conns = {}
    later = []
    opened = 0

    def connect():
        nonlocal opened
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        s.settimeout(0.2)  # a peer whose window is shut stops taking bytes: what went is held
        try:
            s.connect(("127.0.0.1", port))
            if kind == "urgent":
                s.send(head[:120])
                s.send(b"!", socket.MSG_OOB)
                s.send(head[120:200])
            else:
                for i in range(7900):
                    s.send(head[i:i + 1], socket.MSG_EOR)  # a record each: a segment each
        except OSError:
            pass
        conns[s.fileno()] = s
        ep.register(s.fileno(), select.EPOLLRDHUP | select.EPOLLIN)
        opened += 1

    for _ in range(count):
        connect()
    started = flooder_ready(ep, ready_fd, stop_fd)
    while True:
        for fd, ev in ep.poll(0.05):
            if fd == stop_fd:
                flooder_done(kind, opened, started)
            ep.unregister(fd)
            conns.pop(fd).close()
            later.append(time.monotonic() + 1)
        while later and later[0] <= time.monotonic():
            later.pop(0)
            connect()


def trickle_flooder(port, kind, count, ready_fd, stop_fd, head):
    """In a child running as another account: `count` connections, each sending `head` one byte a
    segment (TCP_NODELAY), a byte on every connection each TRICKLE_GAP, until `stop_fd` ends; a
    connection the program answers or closes is opened again at once and starts its head anew."""
    ep = select.epoll()
    conns = {}  # descriptor: [socket, bytes of the head sent]
    opened = 0

    def connect():
        nonlocal opened
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        s.setblocking(False)
        if s.connect_ex(("127.0.0.1", port)) not in (0, errno.EINPROGRESS):
            s.close()
            return False
        conns[s.fileno()] = [s, 0]
        ep.register(s.fileno(), select.EPOLLIN | select.EPOLLRDHUP)
        opened += 1
        return True

    missing = sum(not connect() for _ in range(count))
    started = flooder_ready(ep, ready_fd, stop_fd)
    next_byte = time.monotonic()
    while True:
        for fd, ev in ep.poll(max(0.0, next_byte - time.monotonic())):
            if fd == stop_fd:
                flooder_done(kind, opened, started)
            ep.unregister(fd)  # answered, refused or closed: the next head on a new connection
            conns.pop(fd)[0].close()
            missing += 1
        while missing and connect():
            missing -= 1
        if time.monotonic() >= next_byte:
            next_byte += TRICKLE_GAP
            for conn in conns.values():
                s, sent = conn
                if sent < len(head):
                    try:
                        conn[1] += s.send(head[sent:sent + 1])
                    except OSError:
                        pass


def trickled_heads(p, others, host, each=32):
    """The user's calls, on a kept connection and on new ones, and the program's processor time
    while two other accounts send request heads of about 8 KB a byte a segment, a byte every
    half millisecond on each of `each` connections."""
    head = (f"GET / HTTP/1.1\r\n{host}" + "".join(f"X-Filler-{i}: {'x' * 150}\r\n" for i in range(48)) + "\r\n").encode()
    what = f"{2 * each} heads of {len(head):,} bytes sent a byte a segment by two other accounts"
    idle, idle_sleeps = idle_calls(p)
    print(f"     flood: {what}, {TRICKLE_SECONDS} s", flush=True)
    flood = start_flood(p.port, [(other.pw_uid, other.pw_gid, "trickle", each, head) for other in others[:2]],
                        trickle_flooder)
    main, ticks, started = p.main_thread_time(), p.cpu_ticks(), time.monotonic()
    sleeps = p.main_thread_sleeps()

    def both():
        new = {}
        side = threading.Thread(target=lambda: new.update(call_every(p, TRICKLE_SECONDS)))
        side.start()
        kept = call_every_kept(p, TRICKLE_SECONDS)
        side.join()
        return {"kept": kept, "new": new}
    result = as_user(host_user(), both)
    elapsed = time.monotonic() - started
    running, waiting = (now - then for now, then in zip(p.main_thread_time(), main))
    main_share, wanted = running / 1e9 / elapsed, (running + waiting) / 1e9 / elapsed
    share = (p.cpu_ticks() - ticks) / os.sysconf("SC_CLK_TCK") / elapsed
    slept = p.main_thread_sleeps() - sleeps
    stop_flood(flood)
    if "error" in result:
        print(f"     {result['error']}", flush=True)
    report_calls(result.get("kept", {}), f"the user's calls on a kept connection through {what}")
    report_calls(result.get("new", {}), f"the user's calls on new connections through {what}")
    check_median(idle, result.get("kept", {}), what)
    print(f"     processor: the main thread ran {main_share * 100:.1f} % of the time and wanted a core "
          f"{wanted * 100:.1f} %, the whole program ran {share * 100:.1f} % of a core", flush=True)
    # A main loop that looks at every byte, walking all that came before it, has more to do than a
    # processor can and hardly sleeps; one that looks at a head after a rest sleeps between its
    # looks and the user's calls.
    check_sleeps(idle_sleeps, slept / elapsed, what)


def call_every_kept(p, seconds):
    """call_every over one keep-alive connection, as the page's browser makes its calls, opened
    again only when the program closes it: also how many connections that took."""
    times, wrong, peak, connections = [], [], -1, 0
    conn = None
    end = time.monotonic() + seconds
    next_call = time.monotonic()
    headers = {"X-Brevolin-Token": p.token, "Content-Type": "application/json"}
    while time.monotonic() < end:
        peak = max(peak, p.resident_kib())
        started = time.monotonic()
        status = "no answer"
        for _ in range(2):  # a kept connection the program closed meanwhile is opened again once
            try:
                if conn is None:
                    conn = http.client.HTTPConnection("127.0.0.1", p.port, timeout=10)
                    connections += 1
                conn.request("POST", "/api/invoke/get_config", body=b"{}", headers=headers)
                r = conn.getresponse()
                answer = json.loads(r.read())
                status = f"HTTP/1.1 {r.status} {r.reason}"
                if r.will_close:
                    conn.close()
                    conn = None
                break
            except (OSError, http.client.HTTPException, ValueError) as e:
                status, answer = repr(e), None
                conn.close()
                conn = None
        times.append(time.monotonic() - started)
        if not (status.endswith("200 OK") and answer and answer.get("ok")):
            wrong.append(status)
        next_call += CALL_EVERY
        time.sleep(max(0.0, next_call - time.monotonic()))
    if conn is not None:
        conn.close()
    return {"times": times, "wrong": wrong, "peak_kib": peak, "connections": connections}


def check_median(idle, result, what):
    idle_times, times = idle.get("times") or [0], result.get("times") or [float("inf")]
    idle_median, median = statistics.median(idle_times), statistics.median(times)
    print(f"     get_config idle: median {idle_median * 1000:.1f} ms; through the flood: median "
          f"{median * 1000:.1f} ms, slowest {max(times) * 1000:.1f} ms", flush=True)
    check(median <= 10 * max(idle_median, 0.001), f"the user's median call through {what} within 10 times the idle median")


def idle_calls(p):
    """The user's calls on a kept connection with no flood, and how often the program's main thread
    slept a second meanwhile: what a flood's figures are compared with, on the same machine as busy."""
    sleeps, started = p.main_thread_sleeps(), time.monotonic()
    idle = as_user(host_user(), lambda: call_every_kept(p, IDLE_SECONDS / 2))
    return idle, (p.main_thread_sleeps() - sleeps) / (time.monotonic() - started)


def check_sleeps(idle, through, what):
    """A main loop with more to do than a processor can never sleeps, however little of one a
    crowded machine gives it, while one that keeps up sleeps after each call it answers and each
    event of a flood: the times it slept a second through the flood against those idle."""
    print(f"     the main thread slept {idle:.1f} times a second idle, {through:.1f} through the flood", flush=True)
    check(2 * through >= idle, f"the program's main thread sleeping at least half as often as idle through {what}")


def status_of(answer):
    return answer.split(b"\r\n", 1)[0].decode(errors="replace")


def head_limits(p, others, script):
    """What one request head from another account gets: too many lines or bytes are refused at
    the head, a page file is sent whole whatever range it names, and nothing it sends writes to
    the program's output; the user's own connection stays open for the next call, as announced."""
    host = f"Host: 127.0.0.1:{p.port}\r\n"
    lines = "".join(f"{i % 16:x}:1\r\n" for i in range(12000))
    length = len(p.request(f"GET {script} HTTP/1.1\r\n{host}Connection: close\r\n\r\n").split(b"\r\n\r\n", 1)[1])
    logged = len(p.output())

    def ask(request):
        try:
            return status_of(p.request(request, timeout=5))
        except ConnectionResetError:
            return "reset"  # after the answer, for the head left unread: it may be lost to it
    for what, request, wanted in [
        ("a head of 12,000 lines", f"GET {script} HTTP/1.1\r\n{host}{lines}\r\n", ("431", "reset")),
        ("a 62 KB header", f"GET {script} HTTP/1.1\r\n{host}X-Padding: {'x' * 62 * 1024}\r\n\r\n",
         ("431", "reset")),
        ("a 3,001-line head led by a blank line", f"\r\nGET {script} HTTP/1.1\r\n{host}{lines[:3001 * 5]}\r\n",
         ("431", "reset")),
        ("a 50 KB header led by a blank line",
         f"\r\nGET {script} HTTP/1.1\r\n{host}X-Padding: {'x' * 50 * 1024}\r\n\r\n", ("431", "reset")),
        ("a 12,000-line head to a command without the key",
         f"POST /api/invoke/get_config HTTP/1.1\r\n{host}Content-Length: 2\r\n{lines}\r\n{{}}", ("431", "401", "reset")),
    ]:
        answer = str(as_user(others[0], lambda: ask(request)))
        check((answer.split(" ") + [""])[answer != "reset"] in wanted, f"{what} from another account is refused: {answer}")
    for value in ("bytes=18446744073709551615-", "bytes=-99999999999999999999", "bytes=0-0,1-1,2-2"):
        def ranged():
            answers = [p.request(f"GET {script} HTTP/1.1\r\n{host}Range: {value}\r\nConnection: close\r\n\r\n", timeout=5)
                       for _ in range(20)]
            return [[status_of(a), len(a.split(b"\r\n\r\n", 1)[-1])] for a in answers]
        answers = as_user(others[0], ranged)
        whole = isinstance(answers, list) and all(s.endswith("200 OK") and n == length or " 416 " in s for s, n in answers)
        check(whole, f"{script} with Range: {value} is sent whole or refused as unsatisfiable: {answers[0]}")
    check_quiet(p, logged, "these requests")

    def kept():
        conn = http.client.HTTPConnection("127.0.0.1", p.port, timeout=10)
        out = []
        for _ in range(3):
            conn.request("POST", "/api/invoke/get_config", body=b"{}",
                         headers={"X-Brevolin-Token": p.token, "Content-Type": "application/json"})
            r = conn.getresponse()
            r.read()
            out.append([r.status, r.getheader("Connection") or "", conn.sock is not None])
        conn.close()
        return out
    answers = as_user(host_user(), kept)
    check(isinstance(answers, list) and all(a[0] == 200 and a[1].lower() != "close" and a[2] for a in answers),
          f"the user's three calls on one connection are answered on it, none announcing its close: {answers}")


def check_quiet(p, logged, what):
    """The program writes next to nothing while it is attacked; what it did write is shown."""
    grown = p.output()[logged:]
    if len(grown) >= 1024:
        print("     the program wrote:\n" + "\n".join("       " + l for l in grown[-3000:].splitlines()), flush=True)
    check(len(grown) < 1024, f"the program's output grew by {len(grown)} bytes through {what}")


def head_floods(binary):
    """The user's calls and the program's resident memory through floods of request heads from
    other accounts, each flood side by side with the user's calls while idle."""
    others = [other_account(name) for name in OTHER_ACCOUNTS]
    with running(binary, "brevolin-heads-", "before the head floods") as p:
        if p is None:
            return
        page = p.request(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\nConnection: close\r\n\r\n").decode(errors="replace")
        found = re.search(r'"(/assets/index-[^"]+\.js)"', page)
        check(found is not None, "the page names its script")
        if not found:
            return
        script = found.group(1)
        head_limits(p, others, script)
        host = f"Host: 127.0.0.1:{p.port}\r\n"
        lines = "".join(f"{i % 16:x}:1\r\n" for i in range(12000))
        ranges = ",".join(f"{i}-{i}" for i in range(6092))
        floods = [
            ("heads of 12,000 lines for the page's script on 256 connections from another account, "
             "answers unread", [(0, "unread", 256, f"GET {script} HTTP/1.1\r\n{host}{lines}\r\n")]),
            ("a 62 KB header for the page's script again and again on 128 connections from each of two other accounts",
             [(i, "again", 128, f"GET {script} HTTP/1.1\r\n{host}X-Padding: {'x' * 62 * 1024}\r\n\r\n") for i in (0, 1)]),
            ("6,092 ranges of the page's script again and again on 128 connections from each of two other accounts",
             [(i, "again", 128, f"GET {script} HTTP/1.1\r\n{host}Range: bytes={ranges}\r\n\r\n") for i in (0, 1)]),
            ("heads of 12,000 lines to get_config without the key again and again on 128 connections from each of "
             "two other accounts", [(i, "again", 128, f"POST /api/invoke/get_config HTTP/1.1\r\n{host}"
                                     f"Content-Type: application/json\r\nContent-Length: 2\r\n{lines}\r\n{{}}") for i in (0, 1)]),
            ("heads of 12,000 lines led by a blank line for the page's script again and again on 128 connections "
             "from each of two other accounts",
             [(i, "again", 128, f"\r\nGET {script} HTTP/1.1\r\n{host}{lines}\r\n") for i in (0, 1)]),
            ("a 62 KB header led by a blank line for the page's script again and again on 128 connections from "
             "each of two other accounts",
             [(i, "again", 128, f"\r\nGET {script} HTTP/1.1\r\n{host}X-Padding: {'x' * 62 * 1024}\r\n\r\n")
              for i in (0, 1)]),
            ("connections opened, sent a head and reset, 64 at a time from each of two other accounts",
             [(i, "churn", 64, f"GET / HTTP/1.1\r\n{host}\r\n") for i in (0, 1)]),
        ]
        started, logged = p.resident_kib(), len(p.output())
        for what, attackers in floods:
            idle = as_user(host_user(), lambda: call_every_kept(p, IDLE_SECONDS / 2))
            print(f"     flood: {what}, {HEAD_FLOOD_SECONDS} s", flush=True)
            before = p.resident_kib()
            flood = start_flood(p.port, [(others[which].pw_uid, others[which].pw_gid, kind, count, head.encode())
                                         for which, kind, count, head in attackers], head_flooder)
            result = as_user(host_user(), lambda: call_every_kept(p, HEAD_FLOOD_SECONDS))
            result["peak_kib"] = max(result.get("peak_kib", -1), p.resident_kib())
            stop_flood(flood)
            print(f"     the user's calls took {result.get('connections')} connections", flush=True)
            report_calls(result, f"the user's calls through {what}")
            check_median(idle, result, what)
            report_memory(before, result, what)
            time.sleep(2)
            after = p.resident_kib()
            print(f"     resident memory: {started} KiB before the first head flood, {after} KiB after this one", flush=True)
            check(after - started < RSS_BOUND_KIB, f"resident memory back within 20 MB of where it started after {what}")
        held_partial_heads(p, others, host)
        trickled_heads(p, others, host)
        check_quiet(p, logged, "the head floods")
        check(p.stop() == 0, "the program quits cleanly after the head floods")


def held_partial_heads(p, others, host, each=10):
    """The user's calls and the program's processor time while two other accounts hold request
    heads part-way where a peek cannot see all that came: with an urgent byte in them, or sent a
    byte a segment."""
    head = (f"GET / HTTP/1.1\r\n{host}" + "".join(f"X-Filler-{i}: {'x' * 150}\r\n" for i in range(60))).encode()
    what = f"{each} heads with an urgent byte and {each} of 7,900 bytes sent a byte a segment, held by two other accounts"
    idle, idle_sleeps = idle_calls(p)
    print(f"     flood: {what}, {HEAD_FLOOD_SECONDS} s", flush=True)
    flood = start_flood(p.port, [(others[0].pw_uid, others[0].pw_gid, "urgent", each, head),
                                 (others[1].pw_uid, others[1].pw_gid, "segments", each, head)], partial_flooder)
    main, ticks, started = p.main_thread_time(), p.cpu_ticks(), time.monotonic()
    sleeps = p.main_thread_sleeps()
    result = as_user(host_user(), lambda: call_every_kept(p, HEAD_FLOOD_SECONDS))
    elapsed = time.monotonic() - started
    running, waiting = (now - then for now, then in zip(p.main_thread_time(), main))
    main_share, wanted = running / 1e9 / elapsed, (running + waiting) / 1e9 / elapsed
    share = (p.cpu_ticks() - ticks) / os.sysconf("SC_CLK_TCK") / elapsed
    slept = p.main_thread_sleeps() - sleeps
    stop_flood(flood)
    report_calls(result, f"the user's calls through {what}")
    check_median(idle, result, what)
    calls = len(result.get("times", [])) or 1
    print(f"     processor: the main thread ran {main_share * 100:.1f} % of the time and wanted a core "
          f"{wanted * 100:.1f} %, the whole program ran {share * 100:.1f} % of a core; the main thread ran "
          f"{running / 1e6:.0f} ms for {calls} calls", flush=True)
    check(running / 1e6 < HELD_MS_PER_CALL * calls,
          f"the program's main thread under {HELD_MS_PER_CALL} ms of a processor per call of the user's through {what}")
    # A loop that spins never sleeps.
    check_sleeps(idle_sleeps, slept / elapsed, what)


def report_memory(before, result, what):
    peak = result.get("peak_kib", -1)
    print(f"     resident memory: {before} KiB before, {peak} KiB at most during the flood", flush=True)
    check(peak - before < RSS_BOUND_KIB, f"resident memory within 20 MB through {what}")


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


def call_every(p, seconds):
    """Calls one command every CALL_EVERY for `seconds`: how long each call took, the statuses of
    the calls that were not answered ok, and the most resident memory the program had."""
    times, wrong, peak = [], [], -1
    end = time.monotonic() + seconds
    next_call = time.monotonic()
    while time.monotonic() < end:
        peak = max(peak, p.resident_kib())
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
    return {"times": times, "wrong": wrong, "peak_kib": peak}


def report_calls(result, what):
    times, wrong = result.get("times", []), result.get("wrong", [])
    if "error" in result:
        print(f"     {result['error']}", flush=True)
    check(bool(times) and not wrong, f"{what}: every call answered ok ({len(times) - len(wrong)} of {len(times)})")
    if not times:
        return
    slow = [f"#{i}: {t * 1000:.0f} ms" for i, t in enumerate(times) if t > 0.3]
    if slow:
        print("     slow calls: " + ", ".join(slow), flush=True)
    slowest = max(times)
    print(f"     calls: {len(times)}, median {statistics.median(times) * 1000:.1f} ms, slowest "
          f"{slowest * 1000:.1f} ms, {sum(t > CALL_BOUND for t in times)} over {CALL_BOUND:.0f} s", flush=True)
    check(slowest < CALL_BOUND, f"{what}: every call answered within {CALL_BOUND:.0f} s")


def attack(binary, other_uid_ok):
    with running(binary, "brevolin-attack-", "before the attack") as p:
        if p is None:
            return
        flood = None
        if other_uid_ok:
            print(f"     {IDLE} idle and {TRICKLING} trickling connections from uid {ATTACKER_UID}", flush=True)
            flood = start_flood(p.port, [(ATTACKER_UID, ATTACKER_UID, "idle", IDLE),
                                         (ATTACKER_UID, ATTACKER_UID, "trickle", TRICKLING)])
        else:
            print(f"skip the connections from another uid: this needs root to act as uid {ATTACKER_UID}", flush=True)

        def user_side():
            sel, streams = open_streams(p, STREAMS)
            stop = threading.Event()
            reader = threading.Thread(target=read_streams, args=(sel, stop))
            reader.start()
            # The calls start once every stream is open and greeted.
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and not all(b": connected" in st["seen"] for st in streams):
                time.sleep(0.05)
            result = call_every(p, ATTACK_SECONDS)
            stop.set()
            reader.join()
            result["alive"] = sum(1 for st in streams if st["open"] and b": connected" in st["seen"])
            for st in streams:
                st["socket"].close()
            return result

        result = as_user(host_user(), user_side)
        check(result.get("alive") == STREAMS,
              f"{result.get('alive')} of {STREAMS} event streams open and greeted through the attack")
        report_calls(result, "the user's calls")
        if flood:
            stop_flood(flood)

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


def hand_back_shapes(p, token):
    """Requests sent together before a half-close, each shape ending cut off rather than
    answered."""
    host = f"Host: 127.0.0.1:{p.port}\r\nX-Brevolin-Token: {token}\r\n"

    def call(body=b"{}", announced=None):
        length = len(body) if announced is None else announced
        return (f"POST /api/invoke/get_config HTTP/1.1\r\n{host}Content-Type: application/json\r\n"
                f"Content-Length: {length}\r\n\r\n").encode() + body

    events = f"GET /api/events?surface=window HTTP/1.1\r\n{host}\r\n".encode()
    page = f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\n\r\n".encode()
    return {
        "a call, then an event stream": call() + events,
        "a call, then a call whose body the half-close cuts short": call() + call(announced=9),
        "a call, an event stream and a call": call() + events + call(),
        "a call, then a page request cut mid-head": call() + b"GET / HTTP/1.1\r\nHost: 127.0",
        "a page request, then a call": page + call(),
    }


def open_sockets(pid):
    """The program's open sockets."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        with contextlib.suppress(OSError):
            count += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
    return count


def sent_then_shut(port, data):
    """Sends `data` at once and shuts the client's side; True when the program then ended the
    connection within 10 s."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
        while s.recv(65536):
            pass
        return True
    except OSError:
        return False
    finally:
        s.close()


def hand_back_mix(port, shapes, seconds, seed):
    """Random pipelines of the shapes' parts, sent whole or in pieces, often with the first bytes of
    another request after them (a byte, a method, part of a head), ended by a half-close, a close
    or a reset: at once, or once some or all of the answers came. On 8 connections at a time; how
    many connections were made."""
    rng = random.Random(seed)
    parts = [part for shape in shapes.values() for part in re.split(b"(?=POST |GET )", shape) if part]
    made = [0]

    def stray():
        part = rng.choice(parts)
        return rng.choice([b"", b"", b"P", b"GET", b"\r\n", part[:rng.randint(1, len(part) - 1)]])

    def read_some(s, most):
        """Reads until `most` bytes came, the connection ended or it fell silent."""
        s.settimeout(0.5)
        got = 0
        with contextlib.suppress(OSError):
            while got < most:
                data = s.recv(65536)
                if not data:
                    break
                got += len(data)

    def one():
        data = b"".join(rng.choice(parts) for _ in range(rng.randint(1, 5))) + stray()
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        try:
            piece = rng.choice([len(data), 1, 7, 50])
            for at in range(0, len(data), piece):
                s.sendall(data[at:at + piece])
            end = rng.choice(["half-close", "half-close", "close", "reset", "reset after answers"])
            if end.startswith("reset"):
                if end == "reset after answers":
                    read_some(s, rng.choice([1, 100, 1000, 1 << 20]))
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif end == "half-close":
                s.shutdown(socket.SHUT_WR)
                while s.recv(65536):
                    pass
        finally:
            s.close()
        made[0] += 1

    def worker(until):
        while time.monotonic() < until:
            with contextlib.suppress(OSError):
                one()

    until = time.monotonic() + seconds
    threads = [threading.Thread(target=worker, args=(until,)) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return made[0]


def cut_hand_backs(binary, others):
    """Requests sent together before a half-close are handed to the server one at a time; when one
    ends cut off, the connection is let go of once. With GLib's criticals fatal, neither the user's
    client nor another account touches freed memory: the program answers on and says nothing."""
    with running(binary, "brevolin-hand-back-", "before the cut hand-backs", {"G_DEBUG": "fatal-criticals"}) as p:
        if p is None:
            return
        sockets = open_sockets(p.proc.pid)
        clients = [(host_user(), p.token, "the user's")]
        clients += [(other, "0" * 64, f"{other.pw_name}'s") for other in others]
        for user, token, whose in clients:
            shapes = hand_back_shapes(p, token)
            ended = as_user(user, lambda: {name: sum(sent_then_shut(p.port, data)
                                                     for _ in range(HAND_BACK_REPEATS))
                                           for name, data in shapes.items()})
            for name in shapes:
                check(ended.get(name) == HAND_BACK_REPEATS,
                      f"{whose} {name}, then a half-close: {ended.get(name)} of {HAND_BACK_REPEATS} ended by the program")
            made = as_user(user, lambda: hand_back_mix(p.port, shapes, HAND_BACK_MIX_SECONDS, len(whose)))
            config = None
            with contextlib.suppress(OSError):
                _, config = p.invoke("get_config")
            check(p.proc.poll() is None and bool(config and config.get("ok")),
                  f"the program answers on after {made} of {whose} connections of a random mix, "
                  f"{HAND_BACK_MIX_SECONDS} s")
            if p.proc.poll() is not None:
                print(p.output()[-3000:], flush=True)
                return
        # Kept connections end 10 s after their last request; a few sockets come and go with other work.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and open_sockets(p.proc.pid) > sockets + 4:
            time.sleep(0.5)
        left = open_sockets(p.proc.pid)
        check(left <= sockets + 4, f"every connection gave back its socket ({sockets} before, {left} after)")
        said = [line for line in p.output().splitlines() if "CRITICAL" in line or "WARNING" in line]
        check(not said, "GLib found nothing wrong" + "".join("\n       " + line for line in said[:5]))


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

        def read(name):
            try:
                with open(os.path.join(support, name)) as f:
                    return f.read()
            except OSError:
                return None
        check(read("config.json") == damaged and read("config.json.bad") is None,
              "the damaged file stays where it is until a save replaces it")
        status, answer = p.invoke("set_config", '{"config":{"onboarded":true}}')
        check(bool(answer and answer.get("ok")), "a save after the damage is answered ok")
        check(read("config.json.bad") == damaged, "the damaged file is kept as config.json.bad")
        p.stop()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def trickle_only(binary):
    others = [other_account(name) for name in OTHER_ACCOUNTS]
    with running(binary, "brevolin-trickle-", "before the trickled heads") as p:
        if p is None:
            return
        trickled_heads(p, others, f"Host: 127.0.0.1:{p.port}\r\n")
        check(p.stop() == 0, "the program quits cleanly after the trickled heads")


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["trickle"], ["hand-back"]):
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    root_user = os.geteuid() == 0
    started = time.monotonic()
    if sys.argv[2:] == ["hand-back"]:
        cut_hand_backs(binary, [other_account(name) for name in OTHER_ACCOUNTS] if root_user else [])
        print(f"attack: {time.monotonic() - started:.0f} s, {len(failures)} failed", flush=True)
        return 1 if failures else 0
    if sys.argv[2:] == ["trickle"]:
        if root_user:
            trickle_only(binary)
        else:
            print("skip the trickled heads: acting as other accounts needs root", flush=True)
        print(f"attack: {time.monotonic() - started:.0f} s, {len(failures)} failed", flush=True)
        return 1 if failures else 0
    attack(binary, root_user)
    cut_hand_backs(binary, [other_account(name) for name in OTHER_ACCOUNTS] if root_user else [])
    if root_user:
        floods(binary)
        head_floods(binary)
        squatted_tmp(binary)
    else:
        print("skip the floods and the squatted /tmp folder: acting as other accounts needs root", flush=True)
    damaged_config(binary)
    print(f"attack: {time.monotonic() - started:.0f} s, {len(failures)} failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
