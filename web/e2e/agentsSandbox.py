# The first process of a private process namespace for the Agents end-to-end test. It starts the
# fixture processes (a live coding-agent session, a forgotten one with a child, two servers whose
# session is gone), writes the agent's session files for them into $HOME, runs Brevolin, reaps
# every process that ends and logs how each of its own ended.
import json, os, signal, subprocess, sys, time

home = os.environ["HOME"]
out = sys.argv[1]
brevolin = sys.argv[2:]
log = open(os.path.join(out, "exits.log"), "a", buffering=1)
names = {}

def start(name, argv, env=None):
    p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    names[p.pid] = name
    return p.pid

def started_ms(pid):
    with open("/proc/stat") as f:
        btime = next(int(l.split()[1]) for l in f if l.startswith("btime "))
    with open(f"/proc/{pid}/stat") as f:
        ticks = int(f.read().rsplit(")", 1)[1].split()[19])
    return (btime + ticks // os.sysconf("SC_CLK_TCK")) * 1000

def iso(ms):
    return time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(ms / 1000))

def session(sid, pid, cwd, last_ms):
    os.makedirs(os.path.join(cwd, ".git"), exist_ok=True)
    with open(os.path.join(cwd, ".git", "HEAD"), "w") as f:
        f.write("ref: refs/heads/main\n")
    with open(os.path.join(home, ".claude", "sessions", f"{sid}.json"), "w") as f:
        json.dump({"pid": pid, "sessionId": sid, "cwd": cwd, "startedAt": started_ms(pid), "entrypoint": "cli"}, f)
    folder = os.path.join(home, ".claude", "projects", cwd.replace("/", "-"))
    os.makedirs(folder, exist_ok=True)
    usage = {"input_tokens": 1200, "output_tokens": 3400, "cache_read_input_tokens": 56000, "cache_creation_input_tokens": 0}
    with open(os.path.join(folder, f"{sid}.jsonl"), "w") as f:
        f.write(json.dumps({"type": "user", "timestamp": iso(last_ms - 60_000), "message": {"role": "user", "content": "go"}}) + "\n")
        f.write(json.dumps({"type": "assistant", "timestamp": iso(last_ms), "requestId": f"r-{sid}",
                            "message": {"id": f"m-{sid}", "model": "claude-sonnet-4-6", "content": [], "usage": usage}}) + "\n")

os.makedirs(os.path.join(home, ".claude", "sessions"), exist_ok=True)
live = start("live", ["sleep", "900"])
# The child's argument is unique to this run, so the test can look for it from outside. The
# session's own process outlives its child (a shell waiting for it would end by itself once the
# child is stopped, before its own signal comes on a busy machine).
forgotten = start("forgotten", ["sh", "-c", f"sleep {os.environ['CHILD_SLEEP']} & exec sleep 3600"])
start("orphan-a", [sys.executable, "-m", "http.server", "0", "--bind", "127.0.0.1"])
start("orphan-b", [sys.executable, "-m", "http.server", "0", "--bind", "127.0.0.1"])
# Brevolin's clock runs this far ahead, so these processes are as old as forgotten ones are.
ahead_ms = int(os.environ.get("AHEAD_MS", "0"))
now = int(time.time() * 1000)
session("aaaaaaaa-live", live, os.path.join(home, "code", "brevolin"), now + ahead_ms - 20_000)
session("bbbbbbbb-forgotten", forgotten, os.path.join(home, "code", "site"), now - 86_400_000)
time.sleep(0.3)
with open(f"/proc/{forgotten}/task/{forgotten}/children") as f:
    for child in f.read().split():
        names[int(child)] = "forgotten-child"
# Only Brevolin's clock is moved (FAKETIME is read by the preloaded library).
main = start("brevolin", brevolin, env={**os.environ, "LD_PRELOAD": os.environ["CLOCK_PRELOAD"]})
with open(os.path.join(out, "ready"), "w") as f:
    f.write("ok")

signal.signal(signal.SIGTERM, lambda *_: os.kill(main, signal.SIGTERM))
while True:
    try:
        pid, status = os.wait()
    except ChildProcessError:
        break
    except InterruptedError:
        continue
    name = names.get(pid, "other")
    how = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
    log.write(f"{name} {how}\n")
    if pid == main:
        break
