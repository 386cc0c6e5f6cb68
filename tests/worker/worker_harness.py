"""Runs the stand-in worker as a real child process for the tests."""

import json
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading
import unittest
import wave
from pathlib import Path

SCRIPT = Path(os.environ.get(
    "ZORVANE_WORKER_SCRIPT",
    Path(__file__).resolve().parents[2] / "services" / "asr-worker" / "zorvane_worker.py",
))

# The application's list of the model's files (what the download fetches
# and validation checks), read from the header that defines it, so that the
# worker is held to the files the application installs.
MODEL_FILES_HEADER = Path(os.environ.get(
    "ZORVANE_MODEL_FILES_HEADER",
    Path(__file__).resolve().parents[2] / "desktop" / "model_download" / "model_files.h",
))
MODEL_FILES_ARRAY = re.compile(r"std::array<std::string_view,\s*(\d+)>\s*kModelFiles\s*\{(.*?)\};", re.S)


def model_files_array(header=MODEL_FILES_HEADER):
    """`kModelFiles` as written: its declared size and its names in order."""
    match = MODEL_FILES_ARRAY.search(Path(header).read_text(encoding="utf-8"))
    if match is None:
        raise AssertionError(f"no kModelFiles array in {header}")
    return int(match.group(1)), tuple(re.findall(r'"([^"\\]*)"', match.group(2)))


MODEL_FILES = model_files_array()[1]

# Long enough for a machine whose every core is busy, short enough that a
# missing reply fails the test instead of the whole run.
READ_TIMEOUT = 60.0

STREAM_START_PARAMS = {
    "chunk_size_seconds": 4.0,
    "context": "",
    "endpointing_mode": "energy",
    "finalization_mode": "accuracy",
    "language": "zh",
    "max_context_seconds": 30.0,
}


def request_line(request_id, method, params=None):
    """A request as the client writes it: compact, raw UTF-8, sorted params."""
    params = dict(sorted((params or {}).items()))
    body = {"version": 1, "id": request_id, "method": method, "params": params}
    return json.dumps(body, ensure_ascii=False, separators=(",", ":")).encode("utf-8") + b"\n"


def make_model_dir(root, missing=()):
    model = Path(root) / "Qwen3-ASR-1.7B-8bit"
    model.mkdir()
    for name in MODEL_FILES:
        if name not in missing:
            (model / name).write_bytes(b"{}")
    return model


def write_wav(path, frames, rate=16000):
    with wave.open(str(path), "wb") as writer:
        writer.setnchannels(1)
        writer.setsampwidth(2)
        writer.setframerate(rate)
        writer.writeframes(b"\x00\x00" * frames)
    return path


class WorkerProcess:
    """One worker child with piped stdin/stdout, read on a thread of its own."""

    def __init__(self, *, engine="mock", model="/nonexistent/model", env=None, args=None):
        full_env = {key: value for key, value in os.environ.items() if not key.startswith("ZORVANE_STANDIN_")}
        full_env.update(env or {})
        command = [sys.executable, str(SCRIPT)]
        command += args if args is not None else ["--engine", engine, "--model", str(model), "--log-level", "WARNING"]
        self.process = subprocess.Popen(
            command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.next_id = 1

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def send(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def read_line(self, timeout=READ_TIMEOUT):
        """The next stdout line as bytes (line feed kept), or None at end of output."""
        return self.lines.get(timeout=timeout)

    def no_line_within(self, seconds):
        try:
            line = self.lines.get(timeout=seconds)
        except queue.Empty:
            return True
        self.lines.put(line)
        return False

    def request(self, method, params=None, request_id=None):
        """Sends one request and returns the parsed response line."""
        if request_id is None:
            request_id = f"test-{self.next_id}"
            self.next_id += 1
        self.send(request_line(request_id, method, params))
        line = self.read_line()
        if line is None:
            raise AssertionError(f"worker closed its output instead of answering {method}")
        return json.loads(line)

    def result(self, method, params=None):
        response = self.request(method, params)
        if "result" not in response:
            raise AssertionError(f"{method} failed: {response}")
        return response["result"]

    def error(self, method, params=None):
        response = self.request(method, params)
        if "error" not in response:
            raise AssertionError(f"{method} did not fail: {response}")
        return response["error"]

    def wait(self, timeout=READ_TIMEOUT):
        return self.process.wait(timeout=timeout)

    def stderr_text(self):
        return self.process.stderr.read().decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        self.reader.join(timeout=READ_TIMEOUT)
        self.process.stdout.close()
        self.process.stderr.close()


class WorkerTestCase(unittest.TestCase):
    """Gives each test a scratch directory and closes every worker it started."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="zorvane-worker-test-")
        self.addCleanup(scratch.cleanup)
        self.scratch = Path(scratch.name)

    def start_worker(self, **kwargs):
        worker = WorkerProcess(**kwargs)
        self.addCleanup(worker.close)
        return worker

    def scenario_file(self, scenario):
        """Writes a scenario (text as given, anything else as JSON) to a file of its own."""
        self.scenarios_written = getattr(self, "scenarios_written", 0) + 1
        path = self.scratch / f"scenario-{self.scenarios_written}.json"
        path.write_text(scenario if isinstance(scenario, str) else json.dumps(scenario), encoding="utf-8")
        return path

    def scenario_worker(self, scenario, env=None, **kwargs):
        path = self.scenario_file(scenario)
        return self.start_worker(env={"ZORVANE_STANDIN_SCENARIO": str(path), **(env or {})}, **kwargs)
