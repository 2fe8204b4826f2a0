#!/usr/bin/env python3
"""Writes a synthetic Claude Code home: transcripts under .claude/projects, one registry file per
session under .claude/sessions, and totals.json with the tokens each model was written with
(each API response counted once, however many lines it was split into).

The lines look like the agent's own: prompts, responses split into one line per content block
(thinking, text, each tool use) that repeat the message id, the request id and the whole usage,
large tool results with escapes and non-ASCII text, summaries, and a few malformed lines.
Sessions switch models now and then (as the agent does when told to), so per-model totals test
that a reader credits each response to the model that wrote it."""
import argparse
import json
import os
import random
import uuid

MODELS = [
    "claude-sonnet-4-6-20260115", "claude-opus-4-6-20260201", "claude-haiku-4-5-20251001",
    "claude-opus-4-7", "claude-sonnet-5", "claude-fable-5-1",
]
WORDS = ("build test fix the parser cache token stream module handler config deploy review "
         "naïve café déjà-vu 测试 ✓ \"quoted\" back\\slash tab\tend").split(" ")


def text(rng, n_bytes):
    out, size = [], 0
    while size < n_bytes:
        w = rng.choice(WORDS)
        if rng.random() < 0.08:
            w += "\n"
        out.append(w)
        size += len(w.encode()) + 1
    return " ".join(out)


def iso(ms):
    s, ms = divmod(ms, 1000)
    import time
    t = time.gmtime(s)
    return time.strftime("%Y-%m-%dT%H:%M:%S", t) + ".%03dZ" % ms


def session_lines(rng, session_id, model, cwd, target_bytes, start_ms, totals):
    base = {"isSidechain": False, "userType": "external", "cwd": cwd, "sessionId": session_id,
            "version": "2.1.3", "gitBranch": "main"}
    lines, size, parent, t = [], 0, None, start_ms

    def emit(obj):
        nonlocal size, parent
        obj = {"parentUuid": parent, **base, **obj, "uuid": str(uuid.UUID(int=rng.getrandbits(128)))}
        parent = obj["uuid"]
        line = json.dumps(obj, ensure_ascii=False, separators=(",", ":"))
        lines.append(line)
        size += len(line.encode()) + 1

    emit({"type": "user", "message": {"role": "user", "content": text(rng, rng.randint(20, 400))},
          "timestamp": iso(t)})
    current = model
    while size < target_bytes:
        t += rng.randint(500, 90_000)
        if rng.random() < 0.1:
            current = rng.choice(MODELS)
        msg_id = "msg_" + uuid.UUID(int=rng.getrandbits(128)).hex[:24]
        req_id = "req_" + uuid.UUID(int=rng.getrandbits(128)).hex[:24]
        usage = {"input_tokens": rng.randint(1, 5000), "cache_creation_input_tokens": rng.randint(0, 20000),
                 "cache_read_input_tokens": rng.randint(0, 200000), "output_tokens": rng.randint(1, 3000),
                 "service_tier": "standard"}
        m = totals.setdefault(current, {"inputTokens": 0, "outputTokens": 0, "cacheReadTokens": 0,
                                      "cacheWriteTokens": 0, "responses": 0})
        m["inputTokens"] += usage["input_tokens"]
        m["outputTokens"] += usage["output_tokens"]
        m["cacheReadTokens"] += usage["cache_read_input_tokens"]
        m["cacheWriteTokens"] += usage["cache_creation_input_tokens"]
        m["responses"] += 1
        blocks = []
        if rng.random() < 0.5:
            blocks.append({"type": "thinking", "thinking": text(rng, rng.randint(100, 3000)), "signature": "x" * 64})
        if rng.random() < 0.8:
            blocks.append({"type": "text", "text": text(rng, rng.randint(20, 1500))})
        tools = [b for b in range(rng.choice([0, 1, 1, 2, 3]))]
        for _ in tools:
            blocks.append({"type": "tool_use", "id": "toolu_" + uuid.UUID(int=rng.getrandbits(128)).hex[:20],
                           "name": rng.choice(["Bash", "Read", "Edit", "Grep"]),
                           "input": {"command": text(rng, rng.randint(10, 200))}})
        if not blocks:
            blocks.append({"type": "text", "text": "ok"})
        for block in blocks:
            t += rng.randint(1, 400)
            emit({"message": {"id": msg_id, "type": "message", "role": "assistant", "model": current,
                              "content": [block], "stop_reason": None, "stop_sequence": None, "usage": usage},
                  "requestId": req_id, "type": "assistant", "timestamp": iso(t)})
        for block in blocks:
            if block["type"] != "tool_use":
                continue
            t += rng.randint(100, 20_000)
            r = rng.random()
            n = rng.randint(200, 8_000) if r < 0.7 else rng.randint(8_000, 120_000) if r < 0.97 else rng.randint(200_000, 900_000)
            out = text(rng, n)
            emit({"type": "user", "message": {"role": "user", "content": [
                {"tool_use_id": block["id"], "type": "tool_result", "content": out, "is_error": False}]},
                  "toolUseResult": {"stdout": out, "stderr": "", "interrupted": False}, "timestamp": iso(t)})
        r = rng.random()
        if r < 0.01:
            lines.append('{"type":"assistant","message":{"id":"msg_broken","usage":{"input_tokens":5')
        elif r < 0.02:
            lines.append("not json at all")
        elif r < 0.03:
            lines.append("")
        elif r < 0.04:
            emit({"type": "summary", "summary": text(rng, 60), "leafUuid": parent})
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--size-mb", type=float, default=50)
    ap.add_argument("--sessions", type=int, default=0, help="default: one per ~4 MB")
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    total = int(args.size_mb * 1_000_000)
    n_sessions = args.sessions or max(4, total // 4_000_000)
    claude = os.path.join(args.out, ".claude")
    os.makedirs(os.path.join(claude, "sessions"), exist_ok=True)
    totals, written = {}, 0
    start = 1_760_000_000_000
    for i in range(n_sessions):
        sid = str(uuid.UUID(int=rng.getrandbits(128)))
        project = "proj%02d" % (i % 12)
        cwd = "/home/dev/src/" + project
        folder = os.path.join(claude, "projects", cwd.replace("/", "-"))
        os.makedirs(folder, exist_ok=True)
        # Sizes vary a lot, as real sessions do.
        share = (total - written) / (n_sessions - i)
        target = int(share * rng.uniform(0.3, 1.7)) if i < n_sessions - 1 else total - written
        model = MODELS[i % len(MODELS)]
        lines = session_lines(rng, sid, model, cwd, max(target, 2000), start + i * 3_600_000, totals)
        with open(os.path.join(folder, sid + ".jsonl"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        written += sum(len(l.encode()) + 1 for l in lines)
        with open(os.path.join(claude, "sessions", "%d.json" % (100000 + i)), "w") as f:
            json.dump({"pid": 100000 + i, "sessionId": sid, "cwd": cwd, "startedAt": start + i * 3_600_000,
                       "entrypoint": "cli"}, f)
    with open(os.path.join(args.out, "totals.json"), "w") as f:
        json.dump({"bytes": written, "sessions": n_sessions, "models": totals}, f, indent=1, sort_keys=True)
    print("wrote %d bytes in %d sessions to %s" % (written, n_sessions, args.out))


if __name__ == "__main__":
    main()
