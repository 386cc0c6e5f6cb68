"""Live recognition: stream_start, stream_feed, stream_finish, stream_cancel."""

import base64
import struct
import unittest

from worker_harness import STREAM_START_PARAMS, WorkerTestCase, make_model_dir

TEXT = "实时识别的固定文字"

STREAMING_KEYS = [
    "text", "stable_text", "language", "chunks_processed", "audio_seconds",
    "latency_seconds", "last_latency_seconds", "wall_seconds", "engine", "finalized",
]


def pcm(count, value=0):
    return base64.b64encode(struct.pack(f"<{count}h", *([value] * count))).decode("ascii")


def feed_params(count, sample_rate=16000):
    return {"pcm_s16le_base64": pcm(count, 1200), "sample_rate": sample_rate}


class StreamingTest(WorkerTestCase):
    def start_stream_worker(self):
        return self.start_worker(env={"ZORVANE_STANDIN_TEXT": TEXT})

    def test_stream_from_start_to_finish(self):
        for engine in ("mock", "mlx"):
            with self.subTest(engine=engine):
                root = self.scratch / engine
                root.mkdir()
                worker = self.start_worker(model=make_model_dir(root), env={"ZORVANE_STANDIN_TEXT": TEXT})
                if engine == "mlx":
                    worker.result("load", {"engine": "mlx"})

                start = worker.result("stream_start", STREAM_START_PARAMS)
                self.assertEqual(list(start), STREAMING_KEYS)
                self.assertEqual(
                    {key: value for key, value in start.items() if key != "wall_seconds"},
                    {"text": "", "stable_text": "", "language": "zh", "chunks_processed": 0,
                     "audio_seconds": 0.0, "latency_seconds": 0.0, "last_latency_seconds": 0.0,
                     "engine": f"{engine}-streaming", "finalized": False})

                first = worker.result("stream_feed", feed_params(4000))
                self.assertEqual((first["text"], first["stable_text"]), (TEXT, ""))
                self.assertEqual((first["chunks_processed"], first["audio_seconds"]), (1, 0.25))

                second = worker.result("stream_feed", feed_params(4000))
                self.assertEqual((second["text"], second["stable_text"]), (TEXT, TEXT))
                self.assertEqual((second["chunks_processed"], second["audio_seconds"]), (2, 0.5))
                self.assertGreaterEqual(second["latency_seconds"], second["last_latency_seconds"])
                self.assertGreaterEqual(second["wall_seconds"], first["wall_seconds"])

                final = worker.result("stream_finish")
                self.assertEqual(list(final), STREAMING_KEYS)
                self.assertEqual(
                    (final["text"], final["stable_text"], final["chunks_processed"], final["audio_seconds"],
                     final["finalized"], final["engine"]),
                    (TEXT, TEXT, 2, 0.5, True, f"{engine}-streaming"))

                self.assertEqual(worker.error("stream_feed", feed_params(10))["code"], "no_active_stream")

    def test_audio_seconds_add_up_over_sample_rates(self):
        worker = self.start_stream_worker()
        worker.result("stream_start", STREAM_START_PARAMS)
        worker.result("stream_feed", feed_params(12000, 48000))
        worker.result("stream_feed", feed_params(11025, 44100))
        result = worker.result("stream_feed", feed_params(1, 1))
        self.assertEqual((result["chunks_processed"], result["audio_seconds"]), (3, 1.5))

    def test_stream_language_is_echoed_and_null_means_zh(self):
        worker = self.start_stream_worker()
        for language, expected in ((None, "zh"), ("en", "en")):
            with self.subTest(language=language):
                worker.result("stream_start", {**STREAM_START_PARAMS, "language": language})
                worker.result("stream_feed", feed_params(100))
                self.assertEqual(worker.result("stream_finish")["language"], expected)

    def test_stream_without_audio_finishes_empty(self):
        worker = self.start_stream_worker()
        worker.result("stream_start", STREAM_START_PARAMS)
        final = worker.result("stream_finish")
        self.assertEqual((final["text"], final["stable_text"], final["chunks_processed"], final["finalized"]),
                         ("", "", 0, True))

    def test_stream_start_replaces_an_open_stream(self):
        worker = self.start_stream_worker()
        worker.result("stream_start", STREAM_START_PARAMS)
        worker.result("stream_feed", feed_params(4000))
        restarted = worker.result("stream_start", STREAM_START_PARAMS)
        self.assertEqual((restarted["chunks_processed"], restarted["text"]), (0, ""))
        self.assertEqual(worker.result("stream_finish")["text"], "")

    def test_cancel_reports_whether_a_stream_was_open(self):
        worker = self.start_stream_worker()
        self.assertEqual(worker.result("stream_cancel"), {"cancelled": False})
        worker.result("stream_start", STREAM_START_PARAMS)
        worker.result("stream_feed", feed_params(100))
        self.assertEqual(worker.result("stream_cancel"), {"cancelled": True})
        self.assertEqual(worker.result("stream_cancel"), {"cancelled": False})
        self.assertEqual(worker.error("stream_finish")["code"], "no_active_stream")

    def test_feed_and_finish_need_an_open_stream(self):
        worker = self.start_stream_worker()
        for method, params in (("stream_feed", feed_params(100)), ("stream_finish", {})):
            with self.subTest(method=method):
                self.assertEqual(worker.error(method, params), {
                    "code": "no_active_stream", "message": "no active stream; send stream_start first"})

    def test_refused_chunks_leave_the_stream_as_it_was(self):
        cases = [
            ({"sample_rate": 16000}, "invalid_params", "missing parameter: pcm_s16le_base64"),
            ({"pcm_s16le_base64": 5, "sample_rate": 16000}, "invalid_params", "pcm_s16le_base64 must be a string"),
            ({"pcm_s16le_base64": "!!!!", "sample_rate": 16000}, "invalid_audio", "pcm_s16le_base64 is not valid Base64"),
            ({"pcm_s16le_base64": "AAA", "sample_rate": 16000}, "invalid_audio", "pcm_s16le_base64 is not valid Base64"),
            ({"pcm_s16le_base64": "", "sample_rate": 16000}, "invalid_audio", "audio chunk is empty"),
            ({"pcm_s16le_base64": "AAAA", "sample_rate": 16000}, "invalid_audio", "audio chunk has an odd number of bytes"),
            ({"pcm_s16le_base64": pcm(2)}, "invalid_params", "missing parameter: sample_rate"),
        ] + [
            ({"pcm_s16le_base64": pcm(2), "sample_rate": rate}, "invalid_params", "sample_rate must be a positive integer")
            for rate in (0, -16000, 16000.0, "16000", True)
        ]
        worker = self.start_stream_worker()
        worker.result("stream_start", STREAM_START_PARAMS)
        for params, code, message in cases:
            with self.subTest(params=params):
                self.assertEqual(worker.error("stream_feed", params), {"code": code, "message": message})
        accepted = worker.result("stream_feed", feed_params(160))
        self.assertEqual((accepted["chunks_processed"], accepted["audio_seconds"]), (1, 0.01))

    def test_stream_start_refuses_bad_parameters(self):
        cases = [
            ("chunk_size_seconds", None, "missing parameter: chunk_size_seconds"),
            ("chunk_size_seconds", 0, "chunk_size_seconds must be a positive number"),
            ("chunk_size_seconds", "4.0", "chunk_size_seconds must be a positive number"),
            ("max_context_seconds", -30.0, "max_context_seconds must be a positive number"),
            ("endpointing_mode", None, "missing parameter: endpointing_mode"),
            ("finalization_mode", 1, "finalization_mode must be a string"),
            ("context", 5, "context must be a string or null"),
            ("language", 5, "language must be a string or null"),
        ]
        worker = self.start_stream_worker()
        for key, value, message in cases:
            with self.subTest(key=key, value=value):
                params = dict(STREAM_START_PARAMS)
                if value is None:
                    del params[key]
                else:
                    params[key] = value
                self.assertEqual(worker.error("stream_start", params), {"code": "invalid_params", "message": message})
        self.assertEqual(worker.error("stream_finish")["code"], "no_active_stream")


if __name__ == "__main__":
    unittest.main()
