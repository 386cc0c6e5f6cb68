"""The worker's answers to each method, and to lines that are not requests."""

import json
import os
import random
import unittest

from worker_harness import MODEL_FILES, WorkerTestCase, make_model_dir, request_line, write_wav

DEFAULT_TEXT = "这是占位识别引擎返回的固定文字，本构建不识别语音。"
SELF_TEST_PATH = "/tmp/zorvane-self-test.wav"

# The first page of an Ogg Opus stream: the page header with one segment,
# then the start of the identification packet.
OPUS_FIRST_PAGE = b"OggS\x00\x02" + b"\x00" * 20 + b"\x01\x13" + b"OpusHead\x01\x01\x38\x01\x80\xbb\x00\x00\x00\x00\x00"

HEALTH_KEYS = ["worker_ready", "engine", "engine_available", "model_loaded", "model_path", "protocol_version"]
LOAD_KEYS = ["ready", "engine", "model_loaded", "already_loaded", "load_duration_seconds"]
TRANSCRIPTION_KEYS = ["text", "language", "duration_seconds", "latency_seconds", "engine"]


class HealthAndLoadTest(WorkerTestCase):
    def test_health_reports_the_engine_it_was_started_with(self):
        for engine in ("mock", "mlx"):
            with self.subTest(engine=engine):
                worker = self.start_worker(engine=engine, model="/models/qwen")
                health = worker.result("health")
                self.assertEqual(list(health), HEALTH_KEYS)
                self.assertEqual(health, {
                    "worker_ready": True, "engine": engine, "engine_available": True,
                    "model_loaded": False, "model_path": "/models/qwen", "protocol_version": 1,
                })

    def test_mlx_loads_only_with_all_six_model_files(self):
        missing_cases = [(name, (name,)) for name in MODEL_FILES] + [("no directory", None)]
        started = []
        for label, missing in missing_cases:
            root = self.scratch / label.replace(" ", "-")
            root.mkdir()
            model = make_model_dir(root, missing) if missing else root / "absent"
            started.append((label, missing, model, self.start_worker(model=model)))
        for label, missing, model, worker in started:
            with self.subTest(missing=label):
                error = worker.error("load", {"engine": "mlx"})
                self.assertEqual(error["code"], "model_not_found")
                self.assertIn(missing[0] if missing else str(model), error["message"])
                self.assertEqual(worker.result("health")["engine"], "mock")

    def test_mlx_follows_symbolic_links_to_model_files(self):
        model = make_model_dir(self.scratch)
        weights = model / "weights.safetensors"
        target = self.scratch / "weights-elsewhere"
        weights.rename(target)
        weights.symlink_to(target)
        worker = self.start_worker(model=model)
        self.assertTrue(worker.result("load", {"engine": "mlx"})["model_loaded"])

    def test_second_mlx_load_answers_already_loaded(self):
        model = make_model_dir(self.scratch)
        worker = self.start_worker(model=model)

        first = worker.result("load", {"engine": "mlx"})
        self.assertEqual(list(first), LOAD_KEYS + ["model_path"])
        self.assertEqual(
            {key: first[key] for key in ("ready", "engine", "model_loaded", "already_loaded", "model_path")},
            {"ready": True, "engine": "mlx", "model_loaded": True, "already_loaded": False,
             "model_path": str(model)})
        self.assertIsInstance(first["load_duration_seconds"], float)

        again = worker.result("load", {"engine": "mlx"})
        self.assertTrue(again["already_loaded"])
        self.assertEqual(again["load_duration_seconds"], 0.0)

        health = worker.result("health")
        self.assertEqual((health["engine"], health["model_loaded"]), ("mlx", True))

    def test_loading_mock_returns_to_the_light_engine(self):
        worker = self.start_worker(model=make_model_dir(self.scratch))
        worker.result("load", {"engine": "mlx"})

        back = worker.result("load", {"engine": "mock"})
        self.assertEqual(list(back), LOAD_KEYS)
        self.assertEqual((back["engine"], back["model_loaded"], back["already_loaded"]), ("mock", False, False))
        self.assertTrue(worker.result("load", {"engine": "mock"})["already_loaded"])
        self.assertFalse(worker.result("health")["model_loaded"])

    def test_load_refuses_bad_engine_parameters(self):
        worker = self.start_worker()
        cases = [
            ({}, "invalid_params", "missing parameter: engine"),
            ({"engine": 5}, "invalid_params", "engine must be a string"),
            ({"engine": "whisper"}, "unsupported_engine", "unsupported engine: whisper (expected mock or mlx)"),
        ]
        for params, code, message in cases:
            with self.subTest(params=params):
                self.assertEqual(worker.error("load", params), {"code": code, "message": message})

    def test_mlx_without_a_loaded_model_refuses_to_recognise(self):
        wav = write_wav(self.scratch / "a.wav", 1600)
        worker = self.start_worker(engine="mlx", model=make_model_dir(self.scratch))
        requests = [
            ("transcribe", {"audio_path": str(wav), "context": None, "language": "zh"}),
            ("stream_start", {"chunk_size_seconds": 4.0, "context": "", "endpointing_mode": "energy",
                              "finalization_mode": "accuracy", "language": "zh", "max_context_seconds": 30.0}),
        ]
        for method, params in requests:
            with self.subTest(method=method):
                self.assertEqual(worker.error(method, params)["code"], "model_not_loaded")


class TranscribeTest(WorkerTestCase):
    def transcribe(self, worker, audio_path, language="zh", context=None):
        return worker.request("transcribe", {"audio_path": str(audio_path), "context": context, "language": language})

    def test_wav_file_gives_text_and_duration(self):
        wav = write_wav(self.scratch / "speech.wav", 8000, rate=16000)
        for engine in ("mock", "mlx"):
            with self.subTest(engine=engine):
                root = self.scratch / engine
                root.mkdir()
                worker = self.start_worker(model=make_model_dir(root))
                if engine == "mlx":
                    worker.result("load", {"engine": "mlx"})
                result = self.transcribe(worker, wav, context="热词")["result"]
                self.assertEqual(list(result), TRANSCRIPTION_KEYS)
                self.assertEqual(result["text"], DEFAULT_TEXT)
                self.assertEqual(result["duration_seconds"], 0.5)
                self.assertEqual(result["engine"], engine)
                self.assertIsInstance(result["latency_seconds"], float)

    def test_language_is_echoed_and_defaults_to_zh(self):
        wav = write_wav(self.scratch / "speech.wav", 160)
        worker = self.start_worker()
        for language, expected in ((None, "zh"), ("en", "en"), ("zh", "zh")):
            with self.subTest(language=language):
                self.assertEqual(self.transcribe(worker, wav, language)["result"]["language"], expected)

    def test_compressed_audio_that_starts_as_its_container_has_no_duration(self):
        # The stand-in decodes no compressed audio; a file whose start is its
        # container's is recognised, with no duration.
        mp3_frame = b"\xff\xfb\x90\x64" + b"\x00" * 60
        cases = {
            "plain.mp3": mp3_frame,
            "tagged.MP3": b"ID3\x03\x00\x00\x00\x00\x00\x05" + b"tag.." + mp3_frame,
            "speech.aac": b"\xff\xf1\x50\x80\x00\x1f\xfc" + b"\x00" * 60,
            "speech.flac": b"fLaC\x00\x00\x00\x22" + b"\x00" * 60,
            "speech.m4a": b"\x00\x00\x00\x20ftypM4A \x00\x00\x02\x00M4A isommp42" + b"\x00" * 40,
            "speech.ogg": b"OggS\x00\x02" + b"\x00" * 60,
            "speech.opus": OPUS_FIRST_PAGE,
        }
        worker = self.start_worker()
        for name, content in cases.items():
            with self.subTest(name=name):
                audio = self.scratch / name
                audio.write_bytes(content)
                result = self.transcribe(worker, audio, None)["result"]
                self.assertIsNone(result["duration_seconds"])
                self.assertEqual(result["text"], DEFAULT_TEXT)

    def test_a_file_that_is_not_audio_fails_as_the_real_engine_does(self):
        text = "这不是音频\n".encode("utf-8") * 20
        noise = random.Random(7).randbytes(4096)
        cases = [
            ("notes.wav", text, "not a PCM WAV file (file does not start with RIFF id)"),
            ("noise.wav", noise, "not a PCM WAV file (file does not start with RIFF id)"),
            ("cut.wav", b"RIFF\x24\x00", "not a PCM WAV file (file ends early)"),
            ("empty-file.wav", b"", "not a PCM WAV file (file ends early)"),
            ("no-chunks.wav", b"RIFF\x24\x00\x00\x00WAVEfmt ", "not a PCM WAV file (fmt chunk and/or data chunk missing)"),
            ("notes.mp3", text, "not a valid MP3 file"),
            ("only-a-tag.mp3", b"ID3\x03\x00\x00\x00\x00\x00\x00not really mp3", "not a valid MP3 file"),
            ("notes.aac", noise, "not a valid AAC file"),
            ("notes.flac", text, "not a valid FLAC file"),
            ("notes.m4a", text, "not a valid MPEG-4 audio file"),
            ("notes.ogg", text, "not a valid Ogg file"),
            ("vorbis.opus", b"OggS\x00\x02" + b"\x00" * 20 + b"\x01\x1e\x01vorbis" + b"\x00" * 30, "not a valid Ogg Opus file"),
            ("notes.txt", text, "not a kind of audio file the engine reads (.aac, .flac, .m4a, .mp3, .ogg, .opus, .wav)"),
        ]
        worker = self.start_worker()
        for name, content, why in cases:
            with self.subTest(name=name):
                audio = self.scratch / name
                audio.write_bytes(content)
                self.assertEqual(worker.error("transcribe", {"audio_path": str(audio), "context": None, "language": None}),
                                 {"code": "invalid_audio", "message": f"cannot decode audio file {audio}: {why}"})
        empty = write_wav(self.scratch / "empty.wav", 0)
        self.assertEqual(self.transcribe(worker, empty)["error"],
                         {"code": "invalid_audio", "message": f"cannot decode audio file {empty}: the file holds no samples"})
        self.assertEqual(self.transcribe(worker, write_wav(self.scratch / "one.wav", 1))["result"]["duration_seconds"], 1 / 16000)

    def test_refused_audio_requests(self):
        worker = self.start_worker()
        missing = self.scratch / "missing.wav"
        cases = [
            ({"audio_path": "relative/speech.wav"}, "invalid_params", "audio_path must be absolute: relative/speech.wav"),
            ({"audio_path": str(missing)}, "audio_not_found", f"audio file not found: {missing}"),
            ({"audio_path": str(self.scratch)}, "audio_not_found", f"audio path is not a regular file: {self.scratch}"),
            ({}, "invalid_params", "missing parameter: audio_path"),
            ({"audio_path": 5}, "invalid_params", "audio_path must be a string"),
            ({"audio_path": str(missing), "context": 5}, "invalid_params", "context must be a string or null"),
            ({"audio_path": str(missing), "language": ["zh"]}, "invalid_params", "language must be a string or null"),
        ]
        for params, code, message in cases:
            with self.subTest(params=params):
                self.assertEqual(worker.error("transcribe", params), {"code": code, "message": message})

    @unittest.skipIf(os.path.exists(SELF_TEST_PATH), "a self-test recording exists on this machine")
    def test_missing_self_test_recording_is_answered_by_the_light_engine_only(self):
        worker = self.start_worker(model=make_model_dir(self.scratch))
        result = self.transcribe(worker, SELF_TEST_PATH)["result"]
        self.assertEqual((result["text"], result["duration_seconds"], result["engine"]), (DEFAULT_TEXT, None, "mock"))

        worker.result("load", {"engine": "mlx"})
        self.assertEqual(self.transcribe(worker, SELF_TEST_PATH)["error"]["code"], "audio_not_found")

    def test_standin_text_comes_from_the_environment(self):
        wav = write_wav(self.scratch / "speech.wav", 160)
        for text in ("你好，世界。\n第二行", ""):
            with self.subTest(text=text):
                worker = self.start_worker(env={"ZORVANE_STANDIN_TEXT": text})
                self.assertEqual(self.transcribe(worker, wav)["result"]["text"], text)


class RequestLineTest(WorkerTestCase):
    def test_lines_that_are_not_requests_get_an_error_and_the_worker_goes_on(self):
        cases = [
            (b"not json\n", "", "invalid_request"),
            (b"\xef\xbb\xbf{\"version\":1,\"id\":\"x-0\",\"method\":\"health\",\"params\":{}}\n", "", "invalid_request"),
            (b"[1,\"a\",\"health\",{}]\n", "", "invalid_request"),
            (b"{\"version\":1,\"id\":\"\xff\",\"method\":\"health\",\"params\":{}}\n", "", "invalid_request"),
            (b"{\"version\":1,\"id\":\"x-1\",\"method\":\"health\",\"params\":{\"a\":NaN}}\n", "", "invalid_request"),
            (b"{\"version\":1,\"id\":\"x-1\",\"method\":\"health\"\n", "", "invalid_request"),
            (b"{\"version\":1,\"method\":\"health\",\"params\":{}}\n", "", "invalid_request"),
            (b"{\"version\":1,\"id\":\"\",\"method\":\"health\",\"params\":{}}\n", "", "invalid_request"),
            (b"{\"version\":1,\"id\":7,\"method\":\"health\",\"params\":{}}\n", "", "invalid_request"),
            (b"{\"id\":\"x-2\",\"method\":\"health\",\"params\":{}}\n", "x-2", "invalid_request"),
            (b"{\"version\":\"1\",\"id\":\"x-3\",\"method\":\"health\",\"params\":{}}\n", "x-3", "invalid_request"),
            (b"{\"version\":1.0,\"id\":\"x-4\",\"method\":\"health\",\"params\":{}}\n", "x-4", "invalid_request"),
            (b"{\"version\":2,\"id\":\"x-5\",\"method\":\"health\",\"params\":{}}\n", "x-5", "unsupported_version"),
            (b"{\"version\":1,\"id\":\"x-6\",\"params\":{}}\n", "x-6", "invalid_request"),
            (b"{\"version\":1,\"id\":\"x-7\",\"method\":5,\"params\":{}}\n", "x-7", "invalid_request"),
            (b"{\"version\":1,\"id\":\"x-8\",\"method\":\"health\"}\n", "x-8", "invalid_request"),
            (b"{\"version\":1,\"id\":\"x-9\",\"method\":\"health\",\"params\":[]}\n", "x-9", "invalid_request"),
        ]
        worker = self.start_worker()
        for line, request_id, code in cases:
            with self.subTest(line=line):
                worker.send(line)
                response = json.loads(worker.read_line())
                self.assertEqual(list(response), ["version", "id", "error"])
                self.assertEqual((response["version"], response["id"], response["error"]["code"]),
                                 (1, request_id, code))
                self.assertTrue(worker.result("health")["worker_ready"])

    def test_unsupported_version_names_the_version(self):
        worker = self.start_worker()
        worker.send(b"{\"version\":2,\"id\":\"x-1\",\"method\":\"health\",\"params\":{}}\n")
        self.assertEqual(json.loads(worker.read_line())["error"]["message"], "unsupported worker protocol version: 2")

    def test_unknown_method_is_an_error_reply(self):
        worker = self.start_worker()
        self.assertEqual(worker.request("frobnicate", {}, request_id="x-1"), {
            "version": 1, "id": "x-1",
            "error": {"code": "unknown_method", "message": "unknown method: frobnicate"},
        })

    def test_blank_lines_get_no_answer_and_crlf_requests_are_read(self):
        worker = self.start_worker()
        worker.send(b"\n  \t\r\n")
        worker.send(request_line("x-1", "health").replace(b"\n", b"\r\n"))
        self.assertEqual(json.loads(worker.read_line())["id"], "x-1")

    def test_responses_are_compact_utf8_lines_that_echo_the_id(self):
        worker = self.start_worker(env={"ZORVANE_STANDIN_TEXT": "中文\t\"引号\""})
        request_id = "id \"quoted\" \\ 中 \u0001"
        wav = write_wav(self.scratch / "a.wav", 160)
        worker.send(request_line(request_id, "transcribe", {"audio_path": str(wav), "context": None, "language": "zh"}))
        line = worker.read_line()
        expected_head = ('{"version":1,"id":"id \\"quoted\\" \\\\ 中 \\u0001","result":'
                         '{"text":"中文\\t\\"引号\\"","language":"zh","duration_seconds":0.01,"latency_seconds":')
        self.assertTrue(line.decode("utf-8").startswith(expected_head), line)
        self.assertTrue(line.endswith(b',"engine":"mock"}}\n'), line)
        self.assertEqual(line.count(b"\n"), 1)

    def test_stdout_carries_only_responses_even_when_logging_verbosely(self):
        worker = self.start_worker(args=["--engine", "mock", "--model", "/m", "--log-level", "debug"])
        worker.send(b"garbage\n")
        worker.send(request_line("x-1", "health"))
        worker.process.stdin.close()
        lines = []
        while (line := worker.read_line()) is not None:
            lines.append(json.loads(line))
        self.assertEqual([response["id"] for response in lines], ["", "x-1"])
        self.assertEqual(worker.wait(), 0)
        stderr = worker.stderr_text()
        self.assertIn("recognises no speech", stderr)
        self.assertIn("refused request line", stderr)


class LifecycleTest(WorkerTestCase):
    def test_shutdown_acknowledges_and_exits_zero(self):
        worker = self.start_worker()
        self.assertEqual(worker.request("shutdown", {}, request_id="x-1"),
                         {"version": 1, "id": "x-1", "result": {"shutting_down": True}})
        self.assertIsNone(worker.read_line())
        self.assertEqual(worker.wait(), 0)

    def test_end_of_input_exits_zero(self):
        worker = self.start_worker()
        worker.process.stdin.close()
        self.assertIsNone(worker.read_line())
        self.assertEqual(worker.wait(), 0)

    def test_bad_command_lines_exit_two(self):
        cases = [
            ["--engine", "mock", "--log-level", "WARNING"],
            ["--engine", "cuda", "--model", "/m", "--log-level", "WARNING"],
            ["--engine", "mock", "--model", "/m", "--log-level", "LOUD"],
        ]
        workers = [self.start_worker(args=args) for args in cases]
        for args, worker in zip(cases, workers):
            with self.subTest(args=args):
                self.assertEqual(worker.wait(), 2)


if __name__ == "__main__":
    unittest.main()
