"""Scenario files that steer the worker's replies, and the request log."""

import json
import os
import time
import unittest

import subprocess
import sys

from worker_harness import READ_TIMEOUT, SCRIPT, WorkerTestCase, make_model_dir, request_line

HEALTH_LINE = request_line("w-1", "health")


def process_runs(pid):
    """Whether the process exists and is not a zombie waiting to be reaped."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def wait_until(done, limit=READ_TIMEOUT):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.05)
    return done()


class ReplyShapeTest(WorkerTestCase):
    def test_envelope_overrides(self):
        health = {"worker_ready": True, "engine": "mock", "engine_available": True, "model_loaded": False,
                  "model_path": "/nonexistent/model", "protocol_version": 1}
        cases = [
            ({"error": {"code": "busy", "message": "later", "details": {"n": 1}}},
             {"version": 1, "id": "w-1", "error": {"code": "busy", "message": "later", "details": {"n": 1}}}),
            ({"version": 2}, {"version": 2, "id": "w-1", "result": health}),
            ({"id": "other-9"}, {"version": 1, "id": "other-9", "result": health}),
            ({"id": None}, {"version": 1, "id": None, "result": health}),
            ({"result": "a string"}, {"version": 1, "id": "w-1", "result": "a string"}),
            ({"result": None}, {"version": 1, "id": "w-1", "result": None}),
            ({"result": {"x": 1}, "error": {"code": "c", "message": "m"}},
             {"version": 1, "id": "w-1", "result": {"x": 1}, "error": {"code": "c", "message": "m"}}),
            ({"error": None}, {"version": 1, "id": "w-1", "error": None}),
            ({"set": {"engine_available": False, "extra": [1]}, "drop": ["protocol_version", "model_path"]},
             {"version": 1, "id": "w-1", "result": {
                 "worker_ready": True, "engine": "mock", "engine_available": False, "model_loaded": False,
                 "extra": [1]}}),
        ]
        workers = [self.scenario_worker({"rules": [{"method": "health", "occurrence": 1, **rule}]})
                   for rule, _ in cases]
        for (rule, expected), worker in zip(cases, workers):
            with self.subTest(rule=rule):
                worker.send(HEALTH_LINE)
                line = worker.read_line()
                self.assertEqual(json.loads(line), expected)
                self.assertEqual(list(json.loads(line)), list(expected))
                self.assertEqual(worker.result("health"), health)

    def test_steered_replies_do_not_run_the_request(self):
        model = make_model_dir(self.scratch)
        rules = [{"error": {"code": "load_failed", "message": "no"}}, {"result": {"ready": True}},
                 {"raw": "{}"}, {"respond": False}]
        workers = [self.scenario_worker({"rules": [{"method": "load", **rule}]}, model=model) for rule in rules]
        for rule, worker in zip(rules, workers):
            with self.subTest(rule=rule):
                worker.send(request_line("w-1", "load", {"engine": "mlx"}))
                if "respond" not in rule:
                    worker.read_line()
                self.assertEqual(worker.result("health")["engine"], "mock")

    def test_set_and_drop_leave_errors_alone(self):
        worker = self.scenario_worker({"rules": [{"method": "load", "set": {"ready": False}, "drop": ["code"]}]})
        self.assertEqual(worker.error("load", {"engine": "mlx"})["code"], "model_not_found")

    def test_extra_raw_and_repeated_lines(self):
        worker = self.scenario_worker({"rules": [
            {"method": "health", "occurrence": 1, "before": ["log line", ""], "raw": "{\"id\":\"{id}\"} trailing",
             "after": ["after {id}"]},
            {"method": "health", "occurrence": 2, "repeat": 2},
        ]})
        worker.send(request_line("a\"b", "health"))
        self.assertEqual([worker.read_line() for _ in range(4)],
                         [b"log line\n", b"\n", b"{\"id\":\"a\\\"b\"} trailing\n", b"after a\\\"b\n"])
        worker.send(HEALTH_LINE)
        first, second = worker.read_line(), worker.read_line()
        self.assertEqual(first, second)
        self.assertEqual(json.loads(first)["id"], "w-1")

    def test_delay_comes_before_the_reply(self):
        worker = self.scenario_worker({"rules": [{"method": "health", "occurrence": 2, "delay_seconds": 0.3}]})
        self.assertTrue(worker.result("health")["worker_ready"])
        sent = time.monotonic()
        worker.send(HEALTH_LINE)
        self.assertEqual(json.loads(worker.read_line())["id"], "w-1")
        self.assertGreaterEqual(time.monotonic() - sent, 0.3)

    def test_a_request_or_the_start_is_held_until_its_file_exists(self):
        release = self.scratch / "release"
        cases = [
            ({"rules": [{"method": "health", "occurrence": 2, "wait_for_file": str(release)}]}, True),
            ({"on_start": {"wait_for_file": str(release)}}, False),
        ]
        for scenario, answers_first in cases:
            with self.subTest(scenario=scenario):
                release.unlink(missing_ok=True)
                worker = self.scenario_worker(scenario)
                if answers_first:
                    self.assertTrue(worker.result("health")["worker_ready"])
                worker.send(HEALTH_LINE)
                # Nothing can come before the file does.
                self.assertTrue(worker.no_line_within(0.3))
                release.touch()
                self.assertEqual(json.loads(worker.read_line())["id"], "w-1")


    def test_a_held_request_is_answered_once_its_file_exists(self):
        release = self.scratch / "release"
        worker = self.scenario_worker({"rules": [{"method": "health", "occurrence": 1, "wait_for_file": str(release)}]})
        worker.send(HEALTH_LINE)
        # Nothing can answer before the file exists; the wait only gives a
        # wrong answer the chance to show.
        self.assertTrue(worker.no_line_within(0.3))
        release.touch()
        self.assertEqual(json.loads(worker.read_line())["id"], "w-1")
        self.assertTrue(worker.result("health")["worker_ready"])

    def test_a_held_request_ends_when_the_client_closes_the_input(self):
        scenario = self.scenario_file({"rules": [{"method": "health", "wait_for_file": str(self.scratch / "never")}]})
        # The middle process starts the worker, hands it the request and
        # exits, which closes the worker's input.
        middle = subprocess.run([sys.executable, "-c", (
            "import subprocess, sys\n"
            "worker = subprocess.Popen([sys.executable, sys.argv[1], '--model', '/nonexistent/model'],"
            " stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
            "worker.stdin.write(sys.argv[2].encode()); worker.stdin.flush()\n"
            "print(worker.pid)\n"), str(SCRIPT), HEALTH_LINE.decode()],
            env={**os.environ, "ZORVANE_STANDIN_SCENARIO": str(scenario)}, capture_output=True, text=True, timeout=READ_TIMEOUT)
        pid = int(middle.stdout)
        self.assertTrue(wait_until(lambda: not process_runs(pid)), f"worker {pid} still waits for a client that is gone")


class MatchingTest(WorkerTestCase):
    def test_occurrence_counts_per_method_or_over_all_requests(self):
        worker = self.scenario_worker({"rules": [
            {"method": "health", "occurrence": [2, 3], "result": "health 2 or 3"},
            {"occurrence": 2, "result": "second request"},
        ]})
        answers = [worker.request(method).get("result") for method in ("health", "stream_cancel", "health", "health",
                                                                      "health")]
        self.assertEqual(answers[1], "second request")
        self.assertEqual(answers[2:4], ["health 2 or 3", "health 2 or 3"])
        self.assertIsInstance(answers[0], dict)
        self.assertIsInstance(answers[4], dict)

    def test_first_matching_rule_wins(self):
        worker = self.scenario_worker({"rules": [
            {"method": "health", "result": "first"},
            {"method": "health", "result": "second"},
        ]})
        self.assertEqual(worker.request("health")["result"], "first")

    def test_process_numbers_count_starts_across_processes(self):
        scenario = {"starts_file": str(self.scratch / "starts"), "rules": [
            {"method": "health", "process": 1, "exit": 0},
            {"method": "health", "process": [3], "result": "third"},
        ]}
        first = self.scenario_worker(scenario)
        self.assertTrue(first.result("health")["worker_ready"])
        self.assertIsNone(first.read_line())
        self.assertEqual(first.wait(), 0)

        second = self.scenario_worker(scenario)
        self.assertTrue(second.result("health")["worker_ready"])
        self.assertTrue(second.result("health")["worker_ready"])

        third = self.scenario_worker(scenario)
        self.assertEqual(third.request("health")["result"], "third")
        self.assertEqual((self.scratch / "starts").read_text(), "3\n")

    def test_on_start_runs_before_any_request(self):
        scenario = {"starts_file": str(self.scratch / "starts"), "on_start": [
            {"process": 1, "before": ["banner"], "exit": 4},
            {"process": 2, "before": ["{\"version\":1}"]},
        ]}
        first = self.scenario_worker(scenario)
        self.assertEqual(first.read_line(), b"banner\n")
        self.assertIsNone(first.read_line())
        self.assertEqual(first.wait(), 4)

        second = self.scenario_worker(scenario)
        self.assertEqual(second.read_line(), b"{\"version\":1}\n")
        self.assertTrue(second.result("health")["worker_ready"])

    def test_invalid_scenarios_are_refused_at_start(self):
        cases = [
            ("not json", "cannot read"),
            ('{"rules": [{"result": NaN}]}', "NaN is not a JSON number"),
            ([], "must be a JSON object"),
            ({"rule": []}, "unknown keys: rule"),
            ({"rules": {}}, "rules must be a list"),
            ({"rules": [{"method": "health", "respnd": False}]}, "rule 1 has unknown keys: respnd"),
            ({"rules": [{"occurrence": 0}]}, "occurrence must be"),
            ({"rules": [{"occurrence": []}]}, "occurrence must be"),
            ({"rules": [{"exit": "3"}]}, "exit must be"),
            ({"rules": [{"delay_seconds": -1}]}, "delay_seconds must be"),
            ({"rules": [{"wait_for_file": 3}]}, "wait_for_file must be a path"),
            ({"rules": [{"before": "line"}]}, "before must be a list of strings"),
            ({"rules": [{"hang": 1}]}, "hang must be a boolean"),
            ({"rules": [{"wait_for_file": ""}]}, "wait_for_file must be a path"),
            ({"on_start": {"raw": "x"}}, "on_start entry 1 has unknown keys: raw"),
        ]
        workers = [self.scenario_worker(scenario) for scenario, _ in cases]
        for (scenario, message), worker in zip(cases, workers):
            with self.subTest(scenario=scenario):
                self.assertEqual(worker.wait(), 2)
                self.assertIsNone(worker.read_line())
                self.assertIn(message, worker.stderr_text())


class ProcessFaultTest(WorkerTestCase):
    def test_exit_with_or_without_answering(self):
        cases = [(False, 3), (True, 0)]
        workers = [self.scenario_worker({"rules": [{"method": "health", "respond": respond, "exit": status}]})
                   for respond, status in cases]
        for (respond, status), worker in zip(cases, workers):
            with self.subTest(respond=respond):
                worker.send(HEALTH_LINE)
                if respond:
                    self.assertEqual(json.loads(worker.read_line())["id"], "w-1")
                self.assertIsNone(worker.read_line())
                self.assertEqual(worker.wait(), status)

    def test_closed_stdout_keeps_reading_requests(self):
        log = self.scratch / "requests.log"
        worker = self.scenario_worker({"rules": [{"method": "health", "respond": False, "close_stdout": True}]},
                                      env={"ZORVANE_STANDIN_LOG": str(log)})
        worker.send(HEALTH_LINE)
        self.assertIsNone(worker.read_line())
        self.assertIsNone(worker.process.poll())
        second = request_line("w-2", "stream_cancel")
        worker.send(second)
        worker.process.stdin.close()
        self.assertEqual(worker.wait(), 0)
        self.assertEqual(log.read_bytes(), HEALTH_LINE + second)

    def test_hang_stops_reading_input(self):
        worker = self.scenario_worker({"rules": [{"method": "health", "hang": True}]})
        worker.send(HEALTH_LINE)
        # Once the answer is out the worker reads nothing more.
        self.assertEqual(json.loads(worker.read_line())["id"], "w-1")
        stdin = worker.process.stdin.fileno()
        os.set_blocking(stdin, False)
        for size in (4096, 1):
            with self.assertRaises(BlockingIOError):
                for _ in range(1 << 20):
                    os.write(stdin, b"\n" * size)
        # A worker that still read would drain the full pipe meanwhile; a
        # hung one leaves it full.
        time.sleep(0.3)
        with self.assertRaises(BlockingIOError):
            os.write(stdin, b"\n")
        self.assertIsNone(worker.process.poll())

    def test_shutdown_variants(self):
        cases = [
            ({}, True, False),
            ({"set": {"shutting_down": False}}, False, True),
            ({"stay": True}, True, True),
        ]
        workers = [self.scenario_worker({"rules": [{"method": "shutdown", **rule}]}) for rule, _, _ in cases]
        for (rule, acknowledged, keeps_running), worker in zip(cases, workers):
            with self.subTest(rule=rule):
                self.assertEqual(worker.result("shutdown"), {"shutting_down": acknowledged})
                if keeps_running:
                    self.assertTrue(worker.result("health")["worker_ready"])
                else:
                    self.assertIsNone(worker.read_line())
                    self.assertEqual(worker.wait(), 0)


class RequestLogTest(WorkerTestCase):
    def test_every_request_line_is_logged_verbatim(self):
        log = self.scratch / "requests.log"
        lines = [
            request_line("w-1", "transcribe", {"language": "zh", "audio_path": "/a b/文件.wav", "context": "x\ny"}),
            b"{\"params\":{},\"method\":\"health\",\"id\":\"w-2\",\"version\":1}\r\n",
            b"\n",
            b"not json \xff\n",
        ]
        for process in range(2):
            with self.subTest(process=process):
                worker = self.start_worker(env={"ZORVANE_STANDIN_LOG": str(log)})
                for line in lines:
                    worker.send(line)
                worker.send(b"{\"unterminated\"")
                worker.process.stdin.close()
                self.assertEqual(worker.wait(), 0)
        expected = b"".join(lines) + b"{\"unterminated\"\n"
        self.assertEqual(log.read_bytes(), expected * 2)
        self.assertIn(b'"params":{"audio_path":"/a b/\xe6\x96\x87\xe4\xbb\xb6.wav","context":"x\\ny","language":"zh"}',
                      log.read_bytes())

    def test_a_request_is_logged_before_it_is_handled(self):
        log = self.scratch / "requests.log"
        worker = self.scenario_worker({"rules": [{"method": "health", "respond": False, "exit": 5}]},
                                      env={"ZORVANE_STANDIN_LOG": str(log)})
        worker.send(HEALTH_LINE)
        self.assertEqual(worker.wait(), 5)
        self.assertEqual(log.read_bytes(), HEALTH_LINE)


if __name__ == "__main__":
    unittest.main()
