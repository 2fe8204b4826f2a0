#!/usr/bin/env python3
"""The page in use, much faster than a user, for bench/memory_over_time.sh: runs `brevolin --web`
and, for DURATION seconds, keeps its window's event stream open and drives the page's commands
over the bridge, reloads the page, starts a second copy now and then, and runs short-lived
programs that listen on ports (so the process table, the port owners and the account names see
processes come and go); with ATTACK=1 other accounts meanwhile knock without the key. Prints the
program's resident memory every SAMPLE seconds, then its growth per hour after WARMUP seconds.

Run by bench/memory_over_time.sh (see there for the settings); as root, the program runs as the
account ACCOUNT and the attackers as brevolin-other and nobody.
"""

import errno
import http.client
import json
import os
import pwd
import random
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

BINARY = sys.argv[1]
DURATION = float(os.environ.get("DURATION", "600"))
SAMPLE = float(os.environ.get("SAMPLE", "10"))
WARMUP = float(os.environ.get("WARMUP", "120"))
# Seconds between two rounds of the page's calls (a user moves to another page every 30 s or so).
ROUND = float(os.environ.get("ROUND", "1"))
RELOAD = float(os.environ.get("RELOAD", "20"))
SECOND_START = float(os.environ.get("SECOND_START", "30"))
CHILDREN = float(os.environ.get("CHILDREN", "2"))
ATTACK = os.environ.get("ATTACK") == "1"
HEAPTRACK = os.environ.get("HEAPTRACK", "")
ACCOUNT = os.environ.get("ACCOUNT", "brevolin-test")
OUT = os.environ.get("OUT", "")

stop = threading.Event()
counts = {"calls": 0, "failed": 0, "reloads": 0, "second_starts": 0, "children": 0, "knocks": 0}
counts_lock = threading.Lock()


def count(name, n=1):
    with counts_lock:
        counts[name] += n


def account(name):
    try:
        return pwd.getpwnam(name)
    except KeyError:
        return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def as_account(user):
    """Popen arguments that run a child as `user` (the caller when None)."""
    if user is None:
        return {}
    return {"user": user.pw_uid, "group": user.pw_gid, "extra_groups": []}


class Program:
    def __init__(self, root, user):
        self.root = root
        self.user = user
        home = os.path.join(root, "home")
        support = os.path.join(home, "Library", "Application Support", "app.brevolin.desktop")
        os.makedirs(support)
        # An onboarded user: the page opens on its routes, not on the welcome.
        with open(os.path.join(support, "config.json"), "w") as f:
            f.write('{"onboarded":true}')
        run = os.path.join(root, "run")
        os.makedirs(run, mode=0o700)
        bindir = os.path.join(root, "bin")
        os.makedirs(bindir)
        with open(os.path.join(bindir, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(bindir, "xdg-open"), 0o755)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=home, XDG_RUNTIME_DIR=run, PATH=bindir + ":" + env.get("PATH", "/usr/bin:/bin"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), BREVOLIN_PORT=str(free_port()),
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(root, "no-bus"))
        self.env = env
        if user is not None:
            for top, dirs, files in os.walk(root):
                os.chown(top, user.pw_uid, user.pw_gid)
                for name in files:
                    os.chown(os.path.join(top, name), user.pw_uid, user.pw_gid)
        self.bridge_file = os.path.join(run, "app.brevolin.desktop", "bridge.json")
        command = [BINARY, "--web"]
        if HEAPTRACK:
            command = ["heaptrack"] + command  # its profile goes to the working folder
        self.log = open(os.path.join(root, "output.log"), "wb")
        self.proc = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, cwd=root, **as_account(user))
        self.port = self.token = self.pid = None
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                with open(self.bridge_file) as f:
                    b = json.load(f)
                self.port, self.token, self.pid = b["port"], b["token"], b["pid"]
                break
            except (OSError, ValueError, KeyError):
                time.sleep(0.1)
        if self.port is None:
            sys.exit("the program did not start:\n" + open(os.path.join(root, "output.log")).read())

    def status(self):
        """Resident KiB, anonymous KiB, threads and open descriptors."""
        fields = {}
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.split()[0] if value.split() else ""
        fds = len(os.listdir(f"/proc/{self.pid}/fd"))
        return int(fields["VmRSS"]), int(fields["RssAnon"]), int(fields["Threads"]), fds

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class Page:
    """The user's page: its kept connection for calls, its event stream, its reloads."""

    def __init__(self, program):
        self.p = program
        self.conn = None
        self.stream = None
        self.groups = []
        self.icons = []
        self.assets = []

    def headers(self):
        return {"Host": f"127.0.0.1:{self.p.port}", "X-Brevolin-Token": self.p.token,
                "Content-Type": "application/json", "Origin": f"http://127.0.0.1:{self.p.port}"}

    def call(self, name, args=None, fresh=False):
        body = json.dumps(args or {})
        for attempt in range(2):
            conn = http.client.HTTPConnection("127.0.0.1", self.p.port, timeout=30) if fresh else self.kept()
            try:
                conn.request("POST", f"/api/invoke/{name}?surface=window", body, self.headers())
                answer = json.loads(conn.getresponse().read())
                count("calls")
                if fresh:
                    conn.close()
                return answer.get("value") if answer.get("ok") else None
            except (OSError, http.client.HTTPException, ValueError):
                # The kept connection was closed while idle: a browser opens another.
                conn.close()
                if not fresh:
                    self.conn = None
        count("failed")
        return None

    def kept(self):
        if self.conn is None:
            self.conn = http.client.HTTPConnection("127.0.0.1", self.p.port, timeout=30)
        return self.conn

    def open_stream(self):
        s = socket.create_connection(("127.0.0.1", self.p.port), timeout=30)
        s.sendall((f"GET /api/events?surface=window HTTP/1.1\r\nHost: 127.0.0.1:{self.p.port}\r\n"
                   f"X-Brevolin-Token: {self.p.token}\r\n\r\n").encode())
        s.settimeout(None)
        threading.Thread(target=self.read_stream, args=(s,), daemon=True).start()
        self.stream = s

    def read_stream(self, s):
        try:
            while s.recv(1 << 16):
                pass
        except OSError:
            pass

    def close_stream(self):
        if self.stream is not None:
            try:
                self.stream.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.stream.close()
            self.stream = None

    def reload(self):
        """The page loaded again: its stream closes, its files come again (new connections), its
        stream opens again."""
        self.close_stream()
        if self.conn is not None:
            self.conn.close()
            self.conn = None
        conn = http.client.HTTPConnection("127.0.0.1", self.p.port, timeout=30)
        try:
            conn.request("GET", "/index.html?surface=window", headers={"Host": f"127.0.0.1:{self.p.port}"})
            html = conn.getresponse().read().decode(errors="replace")
            if not self.assets:
                for marker in ('src="', 'href="'):
                    at = 0
                    while (at := html.find(marker, at)) >= 0:
                        at += len(marker)
                        path = html[at:html.find('"', at)]
                        if path.startswith("/") and not path.startswith("//"):
                            self.assets.append(path)
            for path in self.assets:
                conn.request("GET", path, headers={"Host": f"127.0.0.1:{self.p.port}", "Accept-Encoding": "br"})
                conn.getresponse().read()
        except (OSError, http.client.HTTPException):
            pass
        conn.close()
        count("reloads")
        self.open_stream()

    def round(self, n):
        """What the page asks for on one visit of a route, the drawers and the Servers & ports
        page included."""
        frame = self.call("frame")
        if isinstance(frame, dict):
            groups = [g for g in (frame.get("groups") or []) if isinstance(g, dict)]
            self.groups = [g.get("id") for g in groups if g.get("id")]
            self.icons = sorted({g.get("iconPath") for g in groups if g.get("iconPath")})
        self.call("take_route")
        for name in ("get_config", "update_state", "build_limits", "totals", "written_today",
                     "action_log", "theme", "ports", "sensors", "audio", "machine"):
            self.call(name)
        self.call("bluetooth", {"refresh": n % 10 == 0})
        self.call("history", {"range": ("5m", "1h", "24h", "7d", "30d")[n % 5]})
        self.call("usage", {"range": ("today", "1h", "24h", "7d", "30d")[n % 5]})
        self.call("sparks", {"n": 30})
        # A drawer or two: a group's processes, its series, its icon, and what stopping it would do.
        for gid in random.sample(self.groups, min(3, len(self.groups))):
            self.call("group_processes", {"id": gid})
            self.call("group_series", {"id": gid})
            self.call("preview", {"kind": "quit-group", "target": gid})
        for path in self.icons:
            self.call("app_icon", {"path": path})
        # Paths the page never showed before (an app installed meanwhile): the icon cache's churn.
        self.call("app_icon", {"path": f"/opt/app-{n}/bin/app-{n}"})
        ports = self.call("ports")
        if isinstance(ports, list) and ports:
            row = random.choice(ports)
            if isinstance(row, dict) and row.get("port"):
                self.call("preview", {"kind": "stop-port", "target": str(row["port"])})
        # Now and then on a connection of its own, as a browser does beside its kept one.
        self.call("frame", fresh=True)


def page_loop(page):
    page.open_stream()
    n = 0
    next_reload = time.monotonic() + RELOAD
    while not stop.is_set():
        began = time.monotonic()
        page.round(n)
        n += 1
        if RELOAD > 0 and time.monotonic() >= next_reload:
            page.reload()
            next_reload = time.monotonic() + RELOAD
        stop.wait(max(0.0, ROUND - (time.monotonic() - began)))
    page.close_stream()


def second_starts(program):
    """A second copy started now and then: it asks the running one to open its window and ends."""
    while not stop.wait(SECOND_START):
        r = subprocess.run([BINARY, "--web"], env=program.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=60,
                           cwd=program.root, **as_account(program.user))
        if r.returncode == 0:
            count("second_starts")


LISTENER = ("import socket, sys, time\n"
            "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen()\n"
            "time.sleep(float(sys.argv[1]))\n")


def children(users):
    """Short-lived programs that listen on a port, of the user's and of other accounts: the
    process table, the port owners and the account names see new processes all the time."""
    live = []
    while not stop.wait(CHILDREN):
        live = [c for c in live if c.poll() is None]
        if len(live) < 20:
            user = random.choice(users)
            live.append(subprocess.Popen(["python3", "-c", LISTENER, str(random.uniform(2, 20))],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, cwd="/", **as_account(user)))
            count("children")
    for c in live:
        c.kill()
        c.wait()


KNOCKER = r"""
import random, socket, sys, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
host = f"Host: 127.0.0.1:{port}\r\n"
heads = [
    f"GET / HTTP/1.1\r\n{host}\r\n",
    f"GET /index.html HTTP/1.1\r\n{host}Accept-Encoding: br\r\n\r\n",
    f"POST /api/invoke/frame HTTP/1.1\r\n{host}Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{{}}",
    f"GET /api/events?surface=window HTTP/1.1\r\n{host}\r\n",
    f"GET / HTTP/1.1\r\n{host}X-Padding: {'x' * 9000}\r\n\r\n",
    f"GET /nothing-{random.random()} HTTP/1.1\r\n{host}\r\n",
    "",
]
end = time.monotonic() + seconds
while time.monotonic() < end:
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(random.choice(heads).encode())
        s.settimeout(2)
        try:
            while s.recv(65536):
                pass
        except OSError:
            pass
        s.close()
    except OSError:
        time.sleep(0.1)
    time.sleep(0.02)
"""


def knockers(program, users):
    """Other accounts, without the key, knocking in bursts: page requests, key-less calls and
    streams, heads too large, idle connections."""
    while not stop.is_set():
        procs = [subprocess.Popen(["python3", "-c", KNOCKER, str(program.port), "20"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, cwd="/", **as_account(u))
                 for u in users for _ in range(2)]
        for p in procs:
            p.wait()
        count("knocks", len(procs))
        stop.wait(10)


def main():
    user = account(ACCOUNT) if os.geteuid() == 0 else None
    if os.geteuid() == 0 and user is None:
        sys.exit(f"no account {ACCOUNT} (scripts/test.sh makes it)")
    others = [u for u in (account("brevolin-other"), account("nobody")) if u] if os.geteuid() == 0 else []
    if ATTACK and not others:
        sys.exit("ATTACK=1 needs root and the account brevolin-other (or nobody)")
    root = tempfile.mkdtemp(prefix="brevolin-memory-")
    os.chmod(root, 0o755)
    program = Program(os.path.join(root, "p"), user)
    threads = []
    try:
        page = Page(program)
        # The first sample, before the page starts.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and page.call("frame") is None:
            time.sleep(0.2)
        work = [(page_loop, (page,))]
        if SECOND_START > 0:
            work.append((second_starts, (program,)))
        if CHILDREN > 0:
            work.append((children, ([user] + others,)))
        if ATTACK:
            work.append((knockers, (program, others)))
        for target, args in work:
            t = threading.Thread(target=target, args=args, daemon=True)
            t.start()
            threads.append(t)
        began = time.monotonic()
        samples = []
        print(f"program pid {program.pid}, port {program.port}; {DURATION:.0f} s of use"
              f"{', with other accounts knocking' if ATTACK else ''}", flush=True)
        print("   time  resident  anonymous  threads  descriptors     calls", flush=True)
        while True:
            t = time.monotonic() - began
            rss, anon, threads_n, fds = program.status()
            samples.append((t, rss, anon))
            with counts_lock:
                calls = counts["calls"]
            print(f"{t:7.0f}s {rss / 1024:7.1f} MB {anon / 1024:7.1f} MB {threads_n:8d} {fds:12d} {calls:9d}",
                  flush=True)
            if t >= DURATION:
                break
            time.sleep(min(SAMPLE, max(0.0, DURATION - t)))
        stop.set()
        for t in threads:
            t.join(timeout=90)
        after = [(t, r, a) for t, r, a in samples if t >= WARMUP]

        def slope(points, index):
            if len(points) < 2:
                return None
            n = len(points)
            mt = sum(p[0] for p in points) / n
            mv = sum(p[index] for p in points) / n
            den = sum((p[0] - mt) ** 2 for p in points)
            return sum((p[0] - mt) * (p[index] - mv) for p in points) / den * 3600 / 1024 if den else None

        with counts_lock:
            summary = dict(counts)
        print(f"done: {summary['calls']} calls ({summary['failed']} failed), {summary['reloads']} reloads, "
              f"{summary['second_starts']} second starts, {summary['children']} listening children"
              + (f", {summary['knocks']} knocking programs" if ATTACK else ""))
        first, last = samples[0], samples[-1]
        print(f"resident {first[1] / 1024:.1f} MB at the start, {last[1] / 1024:.1f} MB at the end "
              f"(peak {max(s[1] for s in samples) / 1024:.1f} MB)")
        grow, grow_anon = slope(after, 1), slope(after, 2)
        if grow is None:
            print(f"growth per hour: not measured (fewer than two samples after the {WARMUP:.0f} s warm-up)")
        else:
            print(f"growth after the {WARMUP:.0f} s warm-up: {grow:+.2f} MB an hour resident, "
                  f"{grow_anon:+.2f} MB an hour anonymous (least squares over {len(after)} samples, "
                  f"{after[-1][0] - after[0][0]:.0f} s)")
        if OUT:
            with open(OUT, "w") as f:
                json.dump({"samples": samples, "counts": summary, "growth_mb_per_hour": grow,
                           "anon_growth_mb_per_hour": grow_anon}, f)
    finally:
        stop.set()
        program.stop()
        if HEAPTRACK:
            for name in os.listdir(program.root):
                if name.startswith("heaptrack"):
                    subprocess.run(["mv", os.path.join(program.root, name), HEAPTRACK])
                    print(f"heap profile: {os.path.join(HEAPTRACK, name)}")
        if program.proc.returncode not in (0, None):
            print(f"the program ended with {program.proc.returncode}", file=sys.stderr)
        subprocess.run(["rm", "-rf", root])


if __name__ == "__main__":
    main()
