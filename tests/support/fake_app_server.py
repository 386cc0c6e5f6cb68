#!/usr/bin/python3
"""A stand-in for `codex app-server --listen stdio://` in tests.

It speaks the same JSON lines on standard input and output and is steered by
"scenario.json" in its working directory (the refiner's sandbox, a scratch
directory of the test). Without a scenario, or for a method the scenario does
not name, it answers like the real program: `initialize`, `thread/start`
(then `thread/started`), `turn/start` (the reply, then the agent message
`{"text": <the transcribed text>}` and `turn/completed`), `thread/unsubscribe`.

Scenario:
    {"children": [child, child, ...]}   the n-th start uses the n-th (the
                                        last one repeats), or just a child
    child = {
        "on": {"<method>": [[actions of call 1], [actions of call 2], ...]},
                                        the last list repeats
        "answer": "<agent message text>",
        "at_start": [actions]           before the first line is read
    }
Actions: {"reply": result}, {"error": value}, {"send": any JSON value},
{"raw": "text written as it is"}, {"default": true} (the usual answer),
{"sleep": seconds}, {"exit": code}, {"hang": true} (stop reading for good),
{"flood": bytes} (that many bytes without a line feed, then hang),
{"grandchild": true} (a child of ours that keeps our output open and never
ends by itself; its pid goes to "grandchild.pid").
In "send", "reply" and "error" values the string "$id" becomes the request
id, "$thread" and "$turn" (also inside strings) the current thread and turn
ids ("thread-N", "turn-N").

Beside the scenario it writes "starts" (how many times it was started),
"pids" (one pid per start) and "received.jsonl" (every line it read).
"""
import json
import os
import subprocess
import sys
import time


def load_json(name, default):
    try:
        with open(name, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return default


def count_start():
    starts = 0
    try:
        with open("starts", encoding="utf-8") as f:
            starts = int(f.read() or "0")
    except FileNotFoundError:
        pass
    starts += 1
    with open("starts", "w", encoding="utf-8") as f:
        f.write(str(starts))
    with open("pids", "a", encoding="utf-8") as f:
        f.write(f"{os.getpid()}\n")
    return starts


class Server:
    def __init__(self, child):
        self.child = child
        self.calls = {}
        self.threads = 0
        self.turns = 0
        self.thread = ""
        self.turn = ""
        self.out = sys.stdout.buffer

    def write(self, data):
        self.out.write(data)
        self.out.flush()

    def send(self, value):
        self.write(json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode() + b"\n")

    def substitute(self, value, request_id):
        if isinstance(value, dict):
            return {k: self.substitute(v, request_id) for k, v in value.items()}
        if isinstance(value, list):
            return [self.substitute(v, request_id) for v in value]
        if value == "$id":
            return request_id
        if isinstance(value, str):
            return value.replace("$thread", self.thread).replace("$turn", self.turn)
        return value

    def notify(self, method, params):
        self.send({"method": method, "params": params, "emittedAtMs": int(time.time() * 1000)})

    def default(self, method, request_id, params):
        if request_id is None:
            return
        if method == "initialize":
            self.send({"id": request_id, "result": {"userAgent": "fake-app-server/0"}})
            self.notify("remoteControl/status/changed", {"status": "disabled"})
        elif method == "thread/start":
            self.send({"id": request_id, "result": {"thread": {"id": self.thread}, "model": "fake"}})
            self.notify("thread/started", {"thread": {"id": self.thread}})
        elif method == "turn/start":
            self.send({"id": request_id, "result": {"turn": {"id": self.turn, "status": "inProgress", "items": []}}})
            answer = self.child.get("answer")
            if answer is None:
                text = params["input"][0]["text"]
                data = json.loads(text.split("\n", 1)[1])
                answer = json.dumps({"text": data["transcribed_text"]}, ensure_ascii=False)
            item = {"type": "agentMessage", "id": "item-1", "text": answer}
            self.notify("item/completed", {"threadId": self.thread, "turnId": self.turn, "item": item})
            self.notify("turn/completed", {"threadId": self.thread, "turn": {"id": self.turn, "status": "completed", "items": [item], "error": None}})
        elif method == "thread/unsubscribe":
            self.send({"id": request_id, "result": {"status": "unsubscribed"}})
        else:
            self.send({"id": request_id, "result": {}})

    def run_actions(self, actions, method, request_id, params):
        for action in actions:
            if "reply" in action:
                self.send({"id": request_id, "result": self.substitute(action["reply"], request_id)})
            elif "error" in action:
                self.send({"id": request_id, "error": self.substitute(action["error"], request_id)})
            elif "send" in action:
                self.send(self.substitute(action["send"], request_id))
            elif "raw" in action:
                self.write(action["raw"].encode())
            elif "default" in action:
                self.default(method, request_id, params)
            elif "sleep" in action:
                time.sleep(action["sleep"])
            elif "exit" in action:
                sys.exit(action["exit"])
            elif "hang" in action:
                while True:
                    time.sleep(60)
            elif "flood" in action:
                remaining = action["flood"]
                chunk = b"x" * 65536
                while remaining > 0:
                    self.write(chunk[: min(remaining, len(chunk))])
                    remaining -= len(chunk)
                while True:
                    time.sleep(60)
            elif "grandchild" in action:
                grandchild = subprocess.Popen(["sleep", "infinity"], stdout=sys.stdout, stdin=subprocess.DEVNULL)
                with open("grandchild.pid", "w", encoding="utf-8") as f:
                    f.write(str(grandchild.pid))

    def handle(self, line):
        message = json.loads(line)
        method = message.get("method")
        request_id = message.get("id")
        params = message.get("params")
        if method == "thread/start":
            self.threads += 1
            self.thread = f"thread-{self.threads}"
        elif method == "turn/start":
            self.turns += 1
            self.turn = f"turn-{self.turns}"
        rules = self.child.get("on", {}).get(method)
        if rules is None:
            self.default(method, request_id, params)
            return
        call = self.calls.get(method, 0)
        self.calls[method] = call + 1
        self.run_actions(rules[min(call, len(rules) - 1)], method, request_id, params)


def main():
    starts = count_start()
    scenario = load_json("scenario.json", {})
    children = scenario.get("children")
    child = children[min(starts, len(children)) - 1] if children else scenario
    server = Server(child)
    server.run_actions(child.get("at_start", []), None, None, None)
    log = open("received.jsonl", "ab")
    for line in sys.stdin.buffer:
        log.write(line)
        log.flush()
        server.handle(line.decode("utf-8"))


if __name__ == "__main__":
    main()
