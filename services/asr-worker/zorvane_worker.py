#!/usr/bin/env python3
"""Zorvane recognition worker, stand-in build.

This build recognises no speech. The recognition engine that the real worker
drives (MLX on Apple silicon) does not exist here, so both engines, "mock"
and "mlx", answer every recognition with one fixed text. Everything else is
real: the line protocol, the envelopes, the result records, the model
directory check of "mlx", the audio file checks and the stream bookkeeping.

Command line (as WorkerManager starts it):

    python3 zorvane_worker.py --engine mock --model <model dir> --log-level WARNING

Protocol: one JSON request per line on stdin, one JSON response per line on
stdout, written compactly with raw UTF-8 and flushed at once. Diagnostics go
to stderr only; file descriptor 1 is pointed at stderr at start-up so that
nothing but responses can ever reach the client's pipe.

    request:  {"version":1,"id":"<id>","method":"<name>","params":{...}}
    response: {"version":1,"id":"<id>","result":{...}}
          or  {"version":1,"id":"<id>","error":{"code":"<code>","message":"<text>"}}

Methods and their results (keys in the order written):

    health         {}  -> worker_ready, engine, engine_available, model_loaded,
                          model_path, protocol_version
    load           {engine}  -> ready, engine, model_loaded, already_loaded,
                          load_duration_seconds[, model_path (mlx only)]
    transcribe     {audio_path, context, language}  -> text, language,
                          duration_seconds (null unless a WAV),
                          latency_seconds, engine
    stream_start   {chunk_size_seconds, context, endpointing_mode,
                    finalization_mode, language, max_context_seconds}
    stream_feed    {pcm_s16le_base64, sample_rate}
    stream_finish  {}
                   -> text, stable_text, language, chunks_processed,
                      audio_seconds, latency_seconds, last_latency_seconds,
                      wall_seconds, engine ("<engine>-streaming"), finalized
    stream_cancel  {}  -> cancelled (true when a stream was open)
    shutdown       {}  -> shutting_down: true, then the worker exits with 0

Engine rules: the process starts on the engine named by --engine with no
model loaded. "load" with "mlx" first checks that the model directory holds
the six model files and answers already_loaded when the model is in memory;
"load" with "mock" switches back to the light engine, which loads no model.
The light engine also answers the self-test path /tmp/zorvane-self-test.wav
when no such file exists, because nothing in the application writes it.

Streams: one stream at a time; stream_start replaces an open one. Every
accepted chunk counts as one processed chunk and adds its sample count
divided by its sample rate to audio_seconds. The running text is the fixed
text as soon as any audio arrived; it becomes stable_text once a later
chunk has confirmed it, and at stream_finish. A stream that received no
audio finishes with an empty text. stream_finish closes the stream.

Error codes:

    invalid_request      the line is not a JSON object with a non-empty string
                         id, an integer version, a string method and an object
                         params; a line without a usable id is answered with
                         the id "" (there is nothing else to echo)
    unsupported_version  the request's version is not 1
    unknown_method       the method is not one of the above
    invalid_params       a parameter is missing or has the wrong type or value
    unsupported_engine   "load" named an engine other than "mock" or "mlx"
    model_not_found      the model directory or one of its six files is missing
    model_not_loaded     "mlx" was asked to recognise before it was loaded
    audio_not_found      the audio path does not name an existing regular file
    audio_unreadable     the audio file exists but cannot be opened
    invalid_audio        a stream chunk is not padded Base64 of 16-bit samples,
                         or an audio file cannot be decoded (see below)
    no_active_stream     stream_feed or stream_finish without an open stream

Audio files: the real engine decodes the kinds the application offers, by
file-name extension in any letter case: .wav, .mp3, .m4a, .aac, .flac, .ogg
and .opus. A WAV file is read with the `wave` module: one it cannot read
(not RIFF/WAVE, not PCM, cut short) or one of no samples fails with
invalid_audio. The other kinds are compressed, which the stand-in does not
decode: their file must start as their container does (MP3: an MPEG audio
frame header, after an ID3v2 tag if any; AAC: an ADTS frame header or
"ADIF"; FLAC: "fLaC"; M4A: an "ftyp" box; Ogg: "OggS"; Opus: an Ogg page
whose first packet is "OpusHead"), else invalid_audio; their duration is
null. Any other extension fails with invalid_audio.

Blank request lines are skipped without an answer.

Environment:

    ZORVANE_STANDIN_TEXT      the fixed text (unset: a Chinese sentence that
                              says this build recognises nothing; set but
                              empty: the empty text, i.e. no speech)
    ZORVANE_STANDIN_LOG       append every request line received, verbatim, to
                              this file, one per line, before it is handled
    ZORVANE_STANDIN_SCENARIO  a JSON file that steers replies, for tests

Scenario file (all keys optional; unknown keys, and NaN or Infinity outside
a raw line, are refused at start-up with exit status 2):

    {
      "starts_file": "/tmp/t/starts",
      "on_start": {"process": 1, "before": ["banner"], "exit": 3},
      "rules": [
        {"method": "health", "occurrence": 1, "delay_seconds": 0.2,
         "error": {"code": "busy", "message": "try later"}}
      ]
    }

"starts_file" counts worker starts across processes (locked, incremented at
every start); the count is this process's number, matched by "process".
Without it every process is number 1. "on_start" is one entry or a list;
the first whose "process" matches runs before any request is read (only
wait_for_file, delay_seconds, before, close_stdout, exit and hang apply
there).

A rule matches a request when each of its matchers holds:

    method       the method name
    occurrence   n or [n, ...]: the n-th request of that method in this
                 process (of any method when "method" is absent), from 1
    process      n or [n, ...]: this process's start number

The first matching rule applies, in this order:

    wait_for_file  a path: hold the request until that file exists, so a
                   test lets the reply go at the moment it chooses; a
                   worker whose input is closed (its client has gone) stops
                   waiting and exits with 0
    delay_seconds  sleep before handling the request
    before         lines written before the reply
    respond        false: write no reply (default true)
    error          any JSON value, sent as the envelope's "error"
    result         any JSON value, sent as the envelope's "result"
    set, drop      keys merged into / removed from the real result object
    id, version    any JSON value in place of the real envelope member
    raw            one line written instead of the JSON reply
    repeat         how many times the reply is written (default 1)
    after          lines written after the reply
    close_stdout   close stdout, keep reading and handling requests
    exit           exit with this status at once
    hang           stop reading stdin and sleep until killed
    stay           shutdown only: keep running after acknowledging

With error, result or raw present, or respond false, the request is not
handled at all (no engine or stream state changes). A shutdown exits only
when its reply acknowledged it (shutting_down true) and stay is not set.
Each line of before, after and raw is written as given plus a line feed,
with {id} replaced by the request id (JSON-escaped, without quotes).
"""

import argparse
import base64
import binascii
import fcntl
import json
import logging
import os
import select
import signal
import sys
import time
import wave

PROTOCOL_VERSION = 1
ENGINES = ("mock", "mlx")

# The files "mlx" needs before it loads, in the order it looks for them.
# They are the application's kModelFiles (desktop/model_download/
# model_files.h); the worker's tests fail when the two lists differ.
MODEL_FILES = (
    "config.json",
    "merges.txt",
    "quantization_config.json",
    "tokenizer_config.json",
    "vocab.json",
    "weights.safetensors",
)

# The self test asks the light engine for this path, and nothing in the
# application writes it; "mock" answers it even when it is missing.
SELF_TEST_AUDIO_PATH = "/tmp/zorvane-self-test.wav"

DEFAULT_TEXT = "这是占位识别引擎返回的固定文字，本构建不识别语音。"

log = logging.getLogger("zorvane-worker")


class WorkerFailure(Exception):
    """A request that the worker answers with an error object."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


class ScenarioError(Exception):
    pass


def is_integer(value):
    return isinstance(value, int) and not isinstance(value, bool)


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def standin_text():
    value = os.environ.get("ZORVANE_STANDIN_TEXT")
    if value is None:
        return DEFAULT_TEXT
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        # Bytes that are not UTF-8 cannot cross the protocol; treat as unset.
        return DEFAULT_TEXT
    return value


# ---------------------------------------------------------------------------
# Output


class Output:
    """The response channel: whole lines, written unbuffered to the pipe."""

    def __init__(self, fd):
        self._fd = fd

    @property
    def closed(self):
        return self._fd is None

    def write_line(self, text):
        if self._fd is None:
            return
        data = text.encode("utf-8") + b"\n"
        try:
            while data:
                written = os.write(self._fd, data)
                data = data[written:]
        except BrokenPipeError:
            # The client is gone; nobody is left to answer.
            sys.exit(0)

    def close(self):
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None


# Built once: json.dumps and json.loads with options build a fresh encoder
# or decoder on every call, which costs more than a small reply itself.
encode = json.JSONEncoder(ensure_ascii=False, separators=(",", ":"), allow_nan=False).encode


def envelope(request_id, result=None, error=None):
    response = {"version": PROTOCOL_VERSION, "id": request_id}
    if error is not None:
        response["error"] = error
    else:
        response["result"] = result
    return response


def error_object(code, message):
    return {"code": code, "message": message}


# ---------------------------------------------------------------------------
# Request lines


class BadRequest(Exception):
    def __init__(self, request_id, code, message):
        super().__init__(message)
        self.request_id = request_id
        self.code = code
        self.message = message


def refuse_constant(name):
    raise ValueError(f"{name} is not a JSON number")


REQUEST_DECODER = json.JSONDecoder(parse_constant=refuse_constant)


def decode_request(text):
    """json.loads(text, parse_constant=refuse_constant), with its decoder built once."""
    if text.startswith("\ufeff"):
        raise json.JSONDecodeError("Unexpected UTF-8 BOM (decode using utf-8-sig)", text, 0)
    return REQUEST_DECODER.decode(text)


def parse_request(line):
    """Returns (id, method, params), or None for a blank line."""
    try:
        text = line.decode("utf-8")
    except UnicodeDecodeError:
        raise BadRequest("", "invalid_request", "request line is not valid UTF-8")
    if not text.strip():
        return None
    try:
        request = decode_request(text)
    except ValueError as error:
        raise BadRequest("", "invalid_request", f"request line is not valid JSON: {error}")
    if not isinstance(request, dict):
        raise BadRequest("", "invalid_request", "request must be a JSON object")
    request_id = request.get("id")
    if not isinstance(request_id, str) or not request_id:
        raise BadRequest("", "invalid_request", "request id must be a non-empty string")
    version = request.get("version")
    if not is_integer(version):
        raise BadRequest(request_id, "invalid_request", "request version must be an integer")
    if version != PROTOCOL_VERSION:
        raise BadRequest(request_id, "unsupported_version",
                         f"unsupported worker protocol version: {version}")
    method = request.get("method")
    if not isinstance(method, str):
        raise BadRequest(request_id, "invalid_request", "request method must be a string")
    params = request.get("params")
    if not isinstance(params, dict):
        raise BadRequest(request_id, "invalid_request", "request params must be an object")
    return request_id, method, params


# ---------------------------------------------------------------------------
# Parameters


def param_string(params, name, *, nullable=False, required=True):
    if name not in params:
        if required:
            raise WorkerFailure("invalid_params", f"missing parameter: {name}")
        return None
    value = params[name]
    if value is None and nullable:
        return None
    if not isinstance(value, str):
        kind = "a string or null" if nullable else "a string"
        raise WorkerFailure("invalid_params", f"{name} must be {kind}")
    return value


def param_positive_number(params, name):
    if name not in params:
        raise WorkerFailure("invalid_params", f"missing parameter: {name}")
    value = params[name]
    if not is_number(value) or not value > 0:
        raise WorkerFailure("invalid_params", f"{name} must be a positive number")
    return float(value)


def param_positive_integer(params, name):
    if name not in params:
        raise WorkerFailure("invalid_params", f"missing parameter: {name}")
    value = params[name]
    if not is_integer(value) or value <= 0:
        raise WorkerFailure("invalid_params", f"{name} must be a positive integer")
    return value


# ---------------------------------------------------------------------------
# Engine


def check_model_directory(model_dir):
    if not os.path.isdir(model_dir):
        raise WorkerFailure("model_not_found", f"model directory not found: {model_dir}")
    for name in MODEL_FILES:
        if not os.path.isfile(os.path.join(model_dir, name)):
            raise WorkerFailure("model_not_found", f"model file missing: {name} in {model_dir}")


# The kinds of audio file the real engine decodes, by file-name extension
# (the application's audio dialog offers these), with what each container
# looks like at its start.
AUDIO_KINDS = {
    ".wav": "WAV",
    ".mp3": "MP3",
    ".m4a": "MPEG-4 audio",
    ".aac": "AAC",
    ".flac": "FLAC",
    ".ogg": "Ogg",
    ".opus": "Ogg Opus",
}

# Enough of a file's start for every container's signature.
HEADER_BYTES = 64


def undecodable(audio_path, why):
    return WorkerFailure("invalid_audio", f"cannot decode audio file {audio_path}: {why}")


def wav_duration(handle, audio_path):
    """Seconds of a PCM WAV file; a file `wave` cannot read, or one without
    samples, cannot be recognised."""
    try:
        with wave.open(handle, "rb") as reader:
            rate = reader.getframerate()
            frames = reader.getnframes()
    except (wave.Error, EOFError) as error:
        raise undecodable(audio_path, f"not a PCM WAV file ({str(error) or 'file ends early'})")
    if rate <= 0:
        raise undecodable(audio_path, f"sample rate {rate}")
    if frames == 0:
        raise undecodable(audio_path, "the file holds no samples")
    return frames / rate


def skip_id3_tag(handle):
    """Moves past an ID3v2 tag at the start (MP3, AAC and FLAC files may carry
    one) and returns the bytes that follow it."""
    header = handle.read(HEADER_BYTES)
    if len(header) >= 10 and header[:3] == b"ID3" and all(byte < 0x80 for byte in header[6:10]):
        size = 0
        for byte in header[6:10]:
            size = (size << 7) | byte
        if header[5] & 0x10:
            size += 10  # a footer follows the tag
        handle.seek(10 + size)
        return handle.read(HEADER_BYTES)
    return header


def is_mpeg_audio_frame(header):
    if len(header) < 4 or header[0] != 0xFF or header[1] & 0xE0 != 0xE0:
        return False
    version = (header[1] >> 3) & 0x3
    layer = (header[1] >> 1) & 0x3
    bitrate = header[2] >> 4
    rate = (header[2] >> 2) & 0x3
    return version != 1 and layer != 0 and bitrate != 15 and rate != 3


def is_adts_frame(header):
    return len(header) >= 7 and header[0] == 0xFF and header[1] & 0xF6 == 0xF0 and (header[2] >> 2) & 0xF < 13


def is_ogg_opus(header):
    # The first Ogg page carries the identification packet right after its
    # segment table.
    if len(header) < 27 or header[:4] != b"OggS":
        return False
    packet = 27 + header[26]
    return header[packet:packet + 8] == b"OpusHead"


def container_matches(kind, handle):
    """Whether the file starts as a container of `kind`; the stand-in decodes
    no compressed audio, so its header is all it can judge."""
    if kind == "MPEG-4 audio":
        header = handle.read(HEADER_BYTES)
        return len(header) >= 8 and header[4:8] == b"ftyp"
    if kind == "Ogg":
        return handle.read(4) == b"OggS"
    if kind == "Ogg Opus":
        return is_ogg_opus(handle.read(HEADER_BYTES))
    header = skip_id3_tag(handle)
    if kind == "MP3":
        return is_mpeg_audio_frame(header)
    if kind == "AAC":
        return is_adts_frame(header) or header[:4] == b"ADIF"
    if kind == "FLAC":
        return header[:4] == b"fLaC"
    return False


def audio_file_duration(handle, audio_path):
    """Seconds of a WAV file, None for another kind of audio; a file that is
    not audio of the kind its name says fails as the real engine fails."""
    kind = AUDIO_KINDS.get(os.path.splitext(audio_path)[1].lower())
    if kind is None:
        raise undecodable(audio_path, "not a kind of audio file the engine reads "
                          f"({', '.join(sorted(AUDIO_KINDS))})")
    if kind == "WAV":
        return wav_duration(handle, audio_path)
    if not container_matches(kind, handle):
        raise undecodable(audio_path, f"not a valid {kind} file")
    return None


class Stream:
    def __init__(self, language):
        self.language = language
        self.started = time.monotonic()
        self.chunks = 0
        # Samples per sample rate, so that audio_seconds stays exact.
        self.samples_by_rate = {}
        self.latency = 0.0
        self.last_latency = 0.0
        self.text = ""
        self.stable_text = ""
        self.finalized = False

    def audio_seconds(self):
        return float(sum(count / rate for rate, count in self.samples_by_rate.items()))


class Worker:
    def __init__(self, engine, model_dir, text):
        self.engine = engine
        self.model_dir = model_dir
        self.model_loaded = False
        self.text = text
        self.stream = None
        self.shutdown_requested = False

    def handle(self, method, params):
        handler = self.HANDLERS.get(method)
        if handler is None:
            raise WorkerFailure("unknown_method", f"unknown method: {method}")
        return handler(self, params)

    def require_engine_ready(self):
        if self.engine == "mlx" and not self.model_loaded:
            raise WorkerFailure("model_not_loaded", "the mlx engine has no model loaded; send load first")

    def health(self, params):
        return {
            "worker_ready": True,
            "engine": self.engine,
            "engine_available": True,
            "model_loaded": self.model_loaded,
            "model_path": self.model_dir,
            "protocol_version": PROTOCOL_VERSION,
        }

    def load(self, params):
        engine = param_string(params, "engine")
        if engine not in ENGINES:
            raise WorkerFailure("unsupported_engine", f"unsupported engine: {engine} (expected mock or mlx)")
        started = time.perf_counter()
        already = engine == self.engine and (engine == "mock" or self.model_loaded)
        if not already:
            if engine == "mlx":
                check_model_directory(self.model_dir)
            self.engine = engine
            self.model_loaded = engine == "mlx"
        result = {
            "ready": True,
            "engine": self.engine,
            "model_loaded": self.model_loaded,
            "already_loaded": already,
            "load_duration_seconds": 0.0 if already else time.perf_counter() - started,
        }
        if self.engine == "mlx":
            result["model_path"] = self.model_dir
        return result

    def transcribe(self, params):
        audio_path = param_string(params, "audio_path")
        param_string(params, "context", nullable=True, required=False)
        language = param_string(params, "language", nullable=True, required=False)
        if not os.path.isabs(audio_path):
            raise WorkerFailure("invalid_params", f"audio_path must be absolute: {audio_path}")
        self.require_engine_ready()
        started = time.perf_counter()
        duration = self.audio_duration(audio_path)
        return {
            "text": self.text,
            "language": language if language is not None else "zh",
            "duration_seconds": duration,
            "latency_seconds": time.perf_counter() - started,
            "engine": self.engine,
        }

    def audio_duration(self, audio_path):
        if not os.path.exists(audio_path):
            if self.engine == "mock" and audio_path == SELF_TEST_AUDIO_PATH:
                return None
            raise WorkerFailure("audio_not_found", f"audio file not found: {audio_path}")
        if not os.path.isfile(audio_path):
            raise WorkerFailure("audio_not_found", f"audio path is not a regular file: {audio_path}")
        try:
            with open(audio_path, "rb") as handle:
                return audio_file_duration(handle, audio_path)
        except OSError as error:
            raise WorkerFailure("audio_unreadable",
                                f"cannot read audio file {audio_path}: {error.strerror}")

    def stream_snapshot(self):
        stream = self.stream
        return {
            "text": stream.text,
            "stable_text": stream.stable_text,
            "language": stream.language,
            "chunks_processed": stream.chunks,
            "audio_seconds": stream.audio_seconds(),
            "latency_seconds": stream.latency,
            "last_latency_seconds": stream.last_latency,
            "wall_seconds": time.monotonic() - stream.started,
            "engine": f"{self.engine}-streaming",
            "finalized": stream.finalized,
        }

    def open_stream(self):
        if self.stream is None:
            raise WorkerFailure("no_active_stream", "no active stream; send stream_start first")
        return self.stream

    def stream_start(self, params):
        param_positive_number(params, "chunk_size_seconds")
        param_positive_number(params, "max_context_seconds")
        param_string(params, "endpointing_mode")
        param_string(params, "finalization_mode")
        param_string(params, "context", nullable=True)
        language = param_string(params, "language", nullable=True)
        self.require_engine_ready()
        self.stream = Stream(language if language is not None else "zh")
        return self.stream_snapshot()

    def stream_feed(self, params):
        stream = self.open_stream()
        encoded = param_string(params, "pcm_s16le_base64")
        sample_rate = param_positive_integer(params, "sample_rate")
        started = time.perf_counter()
        try:
            pcm = base64.b64decode(encoded, validate=True)
        except binascii.Error:
            raise WorkerFailure("invalid_audio", "pcm_s16le_base64 is not valid Base64")
        if not pcm:
            raise WorkerFailure("invalid_audio", "audio chunk is empty")
        if len(pcm) % 2:
            raise WorkerFailure("invalid_audio", "audio chunk has an odd number of bytes")
        stream.samples_by_rate[sample_rate] = stream.samples_by_rate.get(sample_rate, 0) + len(pcm) // 2
        stream.chunks += 1
        # What the previous chunk showed is confirmed by this one.
        stream.stable_text = stream.text
        stream.text = self.text
        stream.last_latency = time.perf_counter() - started
        stream.latency += stream.last_latency
        return self.stream_snapshot()

    def stream_finish(self, params):
        stream = self.open_stream()
        started = time.perf_counter()
        stream.text = self.text if stream.samples_by_rate else ""
        stream.stable_text = stream.text
        stream.finalized = True
        stream.last_latency = time.perf_counter() - started
        stream.latency += stream.last_latency
        result = self.stream_snapshot()
        self.stream = None
        return result

    def stream_cancel(self, params):
        cancelled = self.stream is not None
        self.stream = None
        return {"cancelled": cancelled}

    def shutdown(self, params):
        self.stream = None
        self.shutdown_requested = True
        return {"shutting_down": True}

    HANDLERS = {
        "health": health,
        "load": load,
        "transcribe": transcribe,
        "stream_start": stream_start,
        "stream_feed": stream_feed,
        "stream_finish": stream_finish,
        "stream_cancel": stream_cancel,
        "shutdown": shutdown,
    }


# ---------------------------------------------------------------------------
# Scenario


MATCH_KEYS = {"method", "occurrence", "process"}
START_KEYS = {"process", "wait_for_file", "delay_seconds", "before", "close_stdout", "exit", "hang"}
RULE_KEYS = MATCH_KEYS | {
    "wait_for_file", "delay_seconds", "before", "respond", "error", "result", "set", "drop", "id",
    "version", "raw", "repeat", "after", "close_stdout", "exit", "hang", "stay",
}


def check_entry(entry, allowed, where):
    if not isinstance(entry, dict):
        raise ScenarioError(f"{where} must be an object")
    unknown = sorted(set(entry) - allowed)
    if unknown:
        raise ScenarioError(f"{where} has unknown keys: {', '.join(unknown)}")

    def expect(key, test, kind):
        if key in entry and not test(entry[key]):
            raise ScenarioError(f"{where}: {key} must be {kind}")

    def numbers(value):
        values = value if isinstance(value, list) else [value]
        return bool(values) and all(is_integer(item) and item >= 1 for item in values)

    def lines(value):
        return isinstance(value, list) and all(isinstance(item, str) for item in value)

    expect("method", lambda v: isinstance(v, str), "a string")
    expect("occurrence", numbers, "a positive integer or a list of them")
    expect("process", numbers, "a positive integer or a list of them")
    expect("wait_for_file", lambda v: isinstance(v, str) and v != "", "a path")
    expect("delay_seconds", lambda v: is_number(v) and v >= 0, "a non-negative number")
    expect("before", lines, "a list of strings")
    expect("after", lines, "a list of strings")
    expect("raw", lambda v: isinstance(v, str), "a string")
    expect("set", lambda v: isinstance(v, dict), "an object")
    expect("drop", lines, "a list of strings")
    expect("repeat", lambda v: is_integer(v) and v >= 1, "a positive integer")
    expect("exit", lambda v: is_integer(v) and 0 <= v <= 255, "an exit status from 0 to 255")
    for flag in ("respond", "close_stdout", "hang", "stay"):
        expect(flag, lambda v: isinstance(v, bool), "a boolean")


def matches_number(expected, actual):
    if expected is None:
        return True
    if isinstance(expected, list):
        return actual in expected
    return actual == expected


def count_start(path):
    """Adds this start to the shared counter and returns its number."""
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o600)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        text = os.read(fd, 64).decode("ascii", "replace").strip()
        number = (int(text) if text.isdigit() else 0) + 1
        os.lseek(fd, 0, os.SEEK_SET)
        os.ftruncate(fd, 0)
        os.write(fd, f"{number}\n".encode("ascii"))
        return number
    finally:
        os.close(fd)


class Scenario:
    def __init__(self, rules=(), on_start=(), process=1):
        self.rules = list(rules)
        self.on_start = list(on_start)
        self.process = process
        self.counts = {}
        self.total = 0

    @classmethod
    def load(cls, path):
        try:
            with open(path, encoding="utf-8") as handle:
                # Replies must stay valid JSON; a NaN reply is written with "raw".
                data = json.load(handle, parse_constant=refuse_constant)
        except (OSError, ValueError) as error:
            raise ScenarioError(f"cannot read {path}: {error}")
        if not isinstance(data, dict):
            raise ScenarioError("the scenario must be a JSON object")
        check_entry(data, {"starts_file", "on_start", "rules"}, "the scenario")
        rules = data.get("rules", [])
        if not isinstance(rules, list):
            raise ScenarioError("rules must be a list")
        for index, rule in enumerate(rules):
            check_entry(rule, RULE_KEYS, f"rule {index + 1}")
        on_start = data.get("on_start", [])
        if isinstance(on_start, dict):
            on_start = [on_start]
        if not isinstance(on_start, list):
            raise ScenarioError("on_start must be an object or a list")
        for index, entry in enumerate(on_start):
            check_entry(entry, START_KEYS, f"on_start entry {index + 1}")
        starts_file = data.get("starts_file")
        if starts_file is not None and not isinstance(starts_file, str):
            raise ScenarioError("starts_file must be a string")
        process = 1
        if starts_file:
            try:
                process = count_start(starts_file)
            except OSError as error:
                raise ScenarioError(f"cannot count starts in {starts_file}: {error}")
        return cls(rules, on_start, process)

    def start_entry(self):
        for entry in self.on_start:
            if matches_number(entry.get("process"), self.process):
                return entry
        return None

    def rule_for(self, method):
        if not self.rules:
            return None
        self.total += 1
        self.counts[method] = self.counts.get(method, 0) + 1
        for rule in self.rules:
            if "method" in rule and rule["method"] != method:
                continue
            occurrence = self.counts[method] if "method" in rule else self.total
            if not matches_number(rule.get("occurrence"), occurrence):
                continue
            if not matches_number(rule.get("process"), self.process):
                continue
            return rule
        return None


# ---------------------------------------------------------------------------
# Main loop


def hang_forever():
    while True:
        signal.pause()


def wait_for_file(path, stdin):
    """Holds a request (or the start) until the file exists; a client that
    closed the input never answers for it, so the worker then exits."""
    if path is None:
        return
    watch = select.poll()
    # Hang-ups are reported whatever the mask; unread requests are not.
    watch.register(stdin.fileno(), 0)
    while not os.path.exists(path):
        if watch.poll(20):
            log.warning("the input closed while waiting for %s", path)
            sys.exit(0)


def fill_id(line, request_id):
    return line.replace("{id}", encode(request_id)[1:-1])


class Session:
    def __init__(self, worker, scenario, output, request_log):
        self.worker = worker
        self.scenario = scenario
        self.output = output
        self.request_log = request_log
        self.stdin = None

    def log_request(self, line):
        if self.request_log is None:
            return
        if not line.endswith(b"\n"):
            line += b"\n"
        os.write(self.request_log, line)

    def run_side_effects(self, entry, request_id):
        """The tail of a scenario entry: after-lines, closing, exiting, hanging."""
        for line in entry.get("after", []):
            self.output.write_line(fill_id(line, request_id))
        if entry.get("close_stdout"):
            self.output.close()
        if "exit" in entry:
            sys.exit(entry["exit"])
        if entry.get("hang"):
            hang_forever()

    def start(self):
        entry = self.scenario.start_entry()
        if entry is None:
            return
        wait_for_file(entry.get("wait_for_file"), self.stdin)
        time.sleep(entry.get("delay_seconds", 0))
        for line in entry.get("before", []):
            self.output.write_line(line)
        self.run_side_effects(entry, "")

    def serve(self, stdin):
        self.stdin = stdin
        self.start()
        while True:
            line = stdin.readline()
            if not line:
                return 0
            self.log_request(line)
            try:
                parsed = parse_request(line)
            except BadRequest as bad:
                log.warning("refused request line: %s", bad.message)
                self.output.write_line(encode(envelope(bad.request_id, error=error_object(bad.code, bad.message))))
                continue
            if parsed is None:
                continue
            self.answer(*parsed)

    def answer(self, request_id, method, params):
        rule = self.scenario.rule_for(method)
        if rule is None:
            self.answer_plainly(request_id, method, params)
            return
        wait_for_file(rule.get("wait_for_file"), self.stdin)
        # Only when asked: even a sleep of 0 gives up the processor.
        if rule.get("delay_seconds"):
            time.sleep(rule["delay_seconds"])
        for line in rule.get("before", []):
            self.output.write_line(fill_id(line, request_id))

        steered = any(key in rule for key in ("error", "result", "raw")) or not rule.get("respond", True)
        result = error = None
        if not steered:
            try:
                result = self.worker.handle(method, params)
            except WorkerFailure as failure:
                error = error_object(failure.code, failure.message)
            if isinstance(result, dict):
                result.update(rule.get("set", {}))
                for key in rule.get("drop", []):
                    result.pop(key, None)

        if rule.get("respond", True):
            if "raw" in rule:
                reply = fill_id(rule["raw"], request_id)
            else:
                response = {"version": rule.get("version", PROTOCOL_VERSION), "id": rule.get("id", request_id)}
                if "result" in rule or (error is None and "error" not in rule):
                    response["result"] = rule.get("result", result)
                if "error" in rule or error is not None:
                    response["error"] = rule.get("error", error)
                reply = encode(response)
            for _ in range(rule.get("repeat", 1)):
                self.output.write_line(reply)

        self.run_side_effects(rule, request_id)
        if (self.worker.shutdown_requested and not rule.get("stay")
                and isinstance(result, dict) and result.get("shutting_down") is True):
            sys.exit(0)
        self.worker.shutdown_requested = False

    def answer_plainly(self, request_id, method, params):
        """A request that no scenario rule steers: handled and answered, as the real worker does."""
        try:
            response = envelope(request_id, result=self.worker.handle(method, params))
        except WorkerFailure as failure:
            response = envelope(request_id, error=error_object(failure.code, failure.message))
        self.output.write_line(encode(response))
        if self.worker.shutdown_requested:
            sys.exit(0)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Zorvane recognition worker (stand-in: recognises no speech)")
    parser.add_argument("--engine", choices=ENGINES, default="mock")
    parser.add_argument("--model", required=True, help="the model directory")
    parser.add_argument("--log-level", type=str.upper, default="WARNING",
                        choices=("DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL"))
    return parser.parse_args(argv)


def open_request_log():
    path = os.environ.get("ZORVANE_STANDIN_LOG")
    if not path:
        return None
    return os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC, 0o600)


def main(argv=None):
    args = parse_arguments(argv)
    logging.basicConfig(level=args.log_level, stream=sys.stderr,
                        format="zorvane-worker %(levelname)s: %(message)s")

    # Keep the client's pipe for responses only: whatever else writes to
    # file descriptor 1 from here on lands on stderr.
    output = Output(os.dup(1))
    os.dup2(2, 1)
    sys.stdout = sys.stderr

    scenario = Scenario()
    scenario_path = os.environ.get("ZORVANE_STANDIN_SCENARIO")
    if scenario_path:
        try:
            scenario = Scenario.load(scenario_path)
        except ScenarioError as error:
            log.error("scenario %s: %s", scenario_path, error)
            return 2

    log.info("stand-in worker on engine %s; this build recognises no speech", args.engine)
    worker = Worker(args.engine, args.model, standin_text())
    session = Session(worker, scenario, output, open_request_log())
    return session.serve(sys.stdin.buffer)


if __name__ == "__main__":
    sys.exit(main())
