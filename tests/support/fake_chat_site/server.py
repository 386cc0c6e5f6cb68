#!/usr/bin/env python3
"""A stand-in for the ChatGPT web site, for the bridge's browser tests.

Serves one page (page.html with page.js) on 127.0.0.1 at a free port and
prints "ready <port>" on its standard output once it listens. The page's
behaviour comes from the current scenario (see README.md), which a test
sets through POST /next-scenario or a page address picks with
?scenario=<preset>. Every prompt the page receives is posted back here and
kept in the log, and the server decides the answer to each: that is where
the scenarios that change from one prompt to the next (a transient failure
once) keep their count.

Python standard library only; runs until it is killed (the test's helper
ends it) or interrupted.
"""

import copy
import html
import json
import pathlib
import re
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = pathlib.Path(__file__).resolve().parent

DEFAULT_SCENARIO = {
    "page": "ready",
    "composer": "textarea",
    "composerDelayMs": 0,
    "title": "ChatGPT",
    "turn": "answer",
    "answer": None,
    "answerDelayMs": 0,
    "chunks": 1,
    "chunkMs": 40,
    "stopButtonMs": 0,
    "userMessages": 0,
    "rateLimitDialog": False,
    "rateLimitButton": True,
    "rateLimitOnSend": False,
    "responseDelayMs": 0,
    "picker": {
        "trigger": True,
        "english": False,
        "models": ["GPT-5.6 Sol", "GPT-5.5", "o3"],
        "efforts": ["极速", "中", "高", "极高", "Pro"],
        "sticky": False,
        "dismiss": "handler",
    },
    "profile": {"model": "GPT-5.5", "effort": "中"},
}

PRESETS = {
    "ready": {},
    "rich": {"composer": "rich"},
    "loggedOut": {"page": "loggedOut"},
    "loginPage": {"page": "loginPage"},
    "challenge": {"page": "challenge", "title": "Just a moment..."},
    "waiting": {"page": "waiting"},
    "transientOnce": {"turn": "transientOnce"},
    "transientAlways": {"turn": "transientAlways"},
    "unusualActivity": {"turn": "unusualActivity"},
    "neverStable": {"turn": "neverStable"},
    "sendDisabled": {"turn": "sendDisabled"},
    "noConfirmation": {"turn": "noConfirmation"},
    "stopButton": {"turn": "answer", "stopButtonMs": 1200},
    "rateLimit": {"rateLimitDialog": True},
}

TRANSIENT_TEXT = (
    "Something went wrong while generating the response. If this issue persists "
    "please contact us through our help center at help.openai.com."
)
UNUSUAL_TEXT = "Unusual activity has been detected from your device. Try again later."
TRANSCRIPT = re.compile(r"<transcribed_text>\n(.*)\n</transcribed_text>", re.S)


def merged(base, changes):
    result = copy.deepcopy(base)
    for key, value in (changes or {}).items():
        if isinstance(value, dict) and isinstance(result.get(key), dict):
            result[key] = merged(result[key], value)
        else:
            result[key] = value
    return result


class Site:
    def __init__(self):
        self.lock = threading.Lock()
        self.scenario = copy.deepcopy(DEFAULT_SCENARIO)
        self.profile = dict(DEFAULT_SCENARIO["profile"])
        self.prompts = []
        self.turns = 0
        self.pages = 0

    def set_scenario(self, changes):
        with self.lock:
            preset = PRESETS.get(changes.get("preset", "ready"), {})
            self.scenario = merged(merged(DEFAULT_SCENARIO, preset), changes)
            self.profile = dict(self.scenario["profile"])
            self.turns = 0

    def page_scenario(self, preset_name):
        with self.lock:
            scenario = copy.deepcopy(self.scenario)
            if preset_name in PRESETS:
                scenario = merged(scenario, PRESETS[preset_name])
            scenario["profile"] = dict(self.profile)
            self.pages += 1
            return scenario

    def answer_for(self, prompt, turn):
        with self.lock:
            self.prompts.append(prompt)
            self.turns += 1
            count = self.turns
            scenario = self.scenario
        if turn == "transientAlways" or (turn == "transientOnce" and count == 1):
            return {"kind": "transient", "text": TRANSIENT_TEXT}
        if turn == "unusualActivity":
            return {"kind": "unusual", "text": UNUSUAL_TEXT}
        text = scenario.get("answer")
        if text is None:
            found = TRANSCRIPT.search(prompt)
            text = found.group(1) if found else prompt
        return {
            "kind": "neverStable" if turn == "neverStable" else "answer",
            "text": text,
            "delayMs": scenario.get("answerDelayMs", 0),
            "chunks": max(1, int(scenario.get("chunks", 1))),
            "chunkMs": scenario.get("chunkMs", 40),
            "stopButtonMs": scenario.get("stopButtonMs", 0),
        }

    def state(self):
        with self.lock:
            return {
                "scenario": self.scenario,
                "profile": self.profile,
                "prompts": list(self.prompts),
                "pages": self.pages,
            }


SITE = Site()
PAGE_TEMPLATE = (HERE / "page.html").read_text(encoding="utf-8")
PAGE_SCRIPT = (HERE / "page.js").read_text(encoding="utf-8")


def page_html(scenario):
    # "</" could end the inline script early; JSON allows "<\/".
    data = json.dumps(scenario, ensure_ascii=False).replace("</", "<\\/")
    return (
        PAGE_TEMPLATE.replace("{{TITLE}}", html.escape(scenario.get("title", "ChatGPT")))
        .replace("{{SCENARIO}}", data)
        .replace("{{SCRIPT}}", PAGE_SCRIPT)
    )


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type, extra_headers=()):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def send_json(self, value, status=200):
        self.send_body(status, json.dumps(value, ensure_ascii=False), "application/json; charset=utf-8")

    def read_json(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b"{}"
        try:
            return json.loads(raw.decode("utf-8") or "{}")
        except ValueError:
            return {}

    def do_GET(self):
        address = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(address.query)
        path = address.path
        if path == "/api/state":
            self.send_json(SITE.state())
            return
        if path == "/favicon.ico":
            self.send_body(404, "", "text/plain")
            return
        scenario = SITE.page_scenario((query.get("scenario") or [""])[0])
        if path.startswith("/auth/"):
            scenario["page"] = "loginPage"
        delay = scenario.get("responseDelayMs", 0)
        if delay:
            time.sleep(delay / 1000)
        if scenario["page"] == "loginPage" and not path.startswith("/auth/"):
            self.send_body(302, "", "text/plain", [("Location", "/auth/login?next=" + urllib.parse.quote(path))])
            return
        self.send_body(200, page_html(scenario), "text/html; charset=utf-8")

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        body = self.read_json()
        if path == "/next-scenario":
            SITE.set_scenario(body)
            self.send_json(SITE.state())
        elif path == "/api/prompt":
            self.send_json(SITE.answer_for(str(body.get("prompt", "")), str(body.get("turn", "answer"))))
        elif path == "/api/profile":
            with SITE.lock:
                SITE.profile.update({key: str(body[key]) for key in ("model", "effort") if key in body})
            self.send_json(SITE.state())
        else:
            self.send_json({"error": "unknown address"}, 404)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("ready", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
