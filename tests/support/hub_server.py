#!/usr/bin/env python3
"""A loopback model hub for tests.

Serves the files of --root at /<owner>/<name>/resolve/<revision>/<file>
(and at /mirror/<file>, a redirect target), honours "Range: bytes=N-", and
misbehaves as the scenario file (--scenario, read again for every request)
says.

Like the real hub it says what each file is: a file kept in large-file
storage (by default every "*.safetensors") is answered with
"X-Linked-Size" (its size) and "X-Linked-Etag" and "ETag" (its SHA-256,
quoted); any other file with an "ETag" that is its git blob id (40 hex
digits). With "lfs_redirect" the resolve address answers such a file as
the real hub does, with a 302 carrying "X-Linked-Size" and "X-Linked-Etag"
to /lfs/<file>, the storage, which sends the bytes with a tag of its own
and is where the file's other rules then apply. Listens on 127.0.0.1 at a port the system picks and prints
"PORT <n>" once it listens; every request is appended to --log as one JSON
line {"path", "file", "range"}. With --cert and --key it speaks https
with that certificate.

Scenario: {"files": {"<file>": {rule...}}}, where a rule is any of
  "status": N          answer N with a short body
  "redirect": URL      answer 302 to URL ("{port}" is replaced)
  "drop_after": N      announce the whole body, send N bytes, drop the line
  "stall_after": N     send N bytes, then send nothing for "stall_seconds"
  "truncate_to": N     serve only the first N bytes, as the whole file
  "extra_bytes": N     send N zero bytes more than announced
  "announce_last": N   answer a range with "Content-Range: bytes a-N/N+1"
                       while sending the rest of the real file
  "range_last": N      answer a range with "Content-Range: bytes a-N/size"
                       (size the real one) while sending the rest of the
                       real file
  "announce_length": N announce a body of N bytes, send the real file and
                       close the line
  "chunked": true      send the file in chunks of "chunk_bytes" (default
                       65536) without announcing its length
  "hold_after": N      send N bytes, then one byte a second (so the
                       client never sees the line stall) until the file
                       named by "release" exists, then the rest
  "slow_head": S       write the response head (endless short header
                       lines) one byte every S seconds, for at most
                       "slow_seconds" (default 60), then close
  "times": N           apply the rule to the first N requests of the file
                       only (counted per file, at the resolve address);
                       "lfs" and "lfs_redirect" hold for every request
  "lfs": BOOL          whether the file is kept in large-file storage
  "lfs_redirect": true answer the resolve address with a redirect to the
                       storage (for a large-file-storage file)
  "linked_etag": HEX   announce this SHA-256 instead of the file's own
  "corrupt_at": N      send the byte at offset N of the file changed
  "no_length": true    answer 200 without Content-Length or chunks and end
                       the body by closing the line (with "drop_after":
                       after N bytes)
"""

import argparse
import hashlib
import http.server
import json
import os
import re
import socket
import ssl
import sys
import threading
import time
import urllib.parse

RESOLVE = re.compile(r"^/([^/]+)/([^/]+)/resolve/([^/]+)/([^/]+)$")
MIRROR = re.compile(r"^/mirror/([^/]+)$")
STORAGE = re.compile(r"^/lfs/([^/]+)$")


class Hub:
    def __init__(self, root, scenario, log):
        self.root = root
        self.scenario = scenario
        self.log = log
        self.lock = threading.Lock()
        self.counts = {}
        self.port = 0

        self.digests = {}

    def rule_for(self, name, count=True):
        """The file's rule for this request; a storage request after a
        redirect is the same request as its resolve one, and is not
        counted again."""
        try:
            with open(self.scenario, encoding="utf-8") as f:
                rules = json.load(f).get("files", {})
        except (OSError, ValueError):
            rules = {}
        rule = rules.get(name)
        with self.lock:
            if count:
                seen = self.counts.get(name, 0)
                self.counts[name] = seen + 1
            else:
                seen = max(self.counts.get(name, 1) - 1, 0)
        if rule is None:
            return {}
        if "times" in rule and seen >= rule["times"]:
            # What the file is stays; only its misbehaviour ends.
            return {k: rule[k] for k in ("lfs", "lfs_redirect") if k in rule}
        return rule

    def digest(self, path, size, kind):
        """The SHA-256 (kind "sha256") or git blob id (kind "blob") of the
        first `size` bytes of the file, worked out once per version of it."""
        stat = os.stat(path)
        key = (path, size, stat.st_size, stat.st_mtime_ns, kind)
        with self.lock:
            if key in self.digests:
                return self.digests[key]
        h = hashlib.sha256() if kind == "sha256" else hashlib.sha1(b"blob %d\0" % size)
        with open(path, "rb") as f:
            left = size
            while left > 0:
                block = f.read(min(left, 1 << 22))
                if not block:
                    break
                h.update(block)
                left -= len(block)
        value = h.hexdigest()
        with self.lock:
            self.digests[key] = value
        return value

    def record(self, entry):
        with self.lock:
            with open(self.log, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    hub = None

    def log_message(self, *args):
        pass

    def reply_short(self, status, text, headers=()):
        body = text.encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def object_headers(self, name, path, size, rule, storage):
        """What the hub says of the file: on its own answers the whole set,
        on the storage's only the storage's tag."""
        lfs = rule.get("lfs", name.endswith(".safetensors"))
        if storage:
            return [("ETag", f'"storage-{size:x}"')]
        if not lfs:
            return [("ETag", '"%s"' % self.hub.digest(path, size, "blob"))]
        sha = rule.get("linked_etag") or self.hub.digest(path, size, "sha256")
        return [("X-Linked-Size", str(size)), ("X-Linked-Etag", f'"{sha}"'), ("ETag", f'"{sha}"')]

    def do_GET(self):
        raw_path = self.path.split("?", 1)[0]
        resolve = RESOLVE.match(raw_path)
        storage = STORAGE.match(raw_path)
        match = resolve or MIRROR.match(raw_path) or storage
        name = urllib.parse.unquote(match.groups()[-1]) if match else None
        range_header = self.headers.get("Range")
        self.hub.record({"path": raw_path, "file": name, "range": range_header})
        if name is None or "/" in name or name.startswith("."):
            self.reply_short(404, "not found")
            return
        rule = self.hub.rule_for(name) if resolve else self.hub.rule_for(name, count=False) if storage else {}
        path = os.path.join(self.hub.root, name)
        if resolve and rule.get("lfs_redirect") and os.path.isfile(path):
            size = os.path.getsize(path)
            if "truncate_to" in rule:
                size = min(size, rule["truncate_to"])
            headers = [h for h in self.object_headers(name, path, size, rule, False) if h[0] != "ETag"]
            self.reply_short(302, "found", headers + [("Location", "/lfs/" + urllib.parse.quote(name))])
            return
        if "status" in rule:
            self.reply_short(rule["status"], "refused by scenario", [("Retry-After", "1")])
            return
        if "slow_head" in rule:
            self.close_connection = True
            # Short header lines, so that whole lines keep arriving.
            head = b"HTTP/1.1 200 OK\r\n" + b"X: a\r\n" * 20000
            ends = time.monotonic() + rule.get("slow_seconds", 60)
            try:
                for byte in head:
                    if time.monotonic() > ends:
                        break
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(rule["slow_head"])
            except OSError:
                pass
            return
        if "redirect" in rule:
            target = rule["redirect"].replace("{port}", str(self.hub.port))
            self.reply_short(302, "moved", [("Location", target)])
            return
        if not os.path.isfile(path):
            self.reply_short(404, "not found")
            return
        size = os.path.getsize(path)
        if "truncate_to" in rule:
            size = min(size, rule["truncate_to"])
        described = self.object_headers(name, path, size, rule, storage is not None)
        start = 0
        if range_header:
            m = re.match(r"^bytes=(\d+)-$", range_header)
            if m:
                start = int(m.group(1))
                if start >= size:
                    self.reply_short(416, "range not satisfiable", [("Content-Range", f"bytes */{size}")] + described)
                    return
        count = size - start
        extra = rule.get("extra_bytes", 0)
        if range_header and start > 0:
            self.send_response(206)
            last = rule.get("announce_last", rule.get("range_last", size - 1))
            total = size if "range_last" in rule else last + 1
            self.send_header("Content-Range", f"bytes {start}-{last}/{total}")
        else:
            self.send_response(200)
        if rule.get("no_length"):
            self.send_header("Connection", "close")
        elif rule.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(rule.get("announce_length", count)))
        for header, value in described:
            self.send_header(header, value)
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        self.wfile.flush()
        self.corrupt_at = rule.get("corrupt_at")

        if rule.get("chunked"):
            self.send_chunked(path, start, count, rule.get("chunk_bytes", 65536))
            return

        limit = count
        if "drop_after" in rule:
            limit = min(limit, rule["drop_after"])
        if "stall_after" in rule:
            limit = min(limit, rule["stall_after"])
        with open(path, "rb") as f:
            if "hold_after" in rule:
                sent = self.send_file_part(f, start, min(limit, rule["hold_after"]))
                sent += self.trickle_until(f, start + sent, limit - sent, rule["release"])
                sent += self.send_file_part(f, start + sent, limit - sent)
            else:
                sent = self.send_file_part(f, start, limit)
        if "stall_after" in rule:
            time.sleep(rule.get("stall_seconds", 30))
            self.close_connection = True
            return
        if "drop_after" in rule or rule.get("no_length"):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if extra:
            self.wfile.write(b"\0" * extra)
            self.close_connection = True
        if "announce_length" in rule:
            self.close_connection = True

    def send_file_part(self, f, offset, count):
        corrupt = getattr(self, "corrupt_at", None)
        if corrupt is not None and offset <= corrupt < offset + count:
            sent = self.send_file_part_as_is(f, offset, corrupt - offset)
            if sent < corrupt - offset:
                return sent
            f.seek(corrupt)
            self.connection.sendall(bytes([f.read(1)[0] ^ 0xFF]))
            return sent + 1 + self.send_file_part_as_is(f, corrupt + 1, count - sent - 1)
        return self.send_file_part_as_is(f, offset, count)

    def send_file_part_as_is(self, f, offset, count):
        sent = 0
        while sent < count:
            done = self.connection.sendfile(f, offset + sent, count - sent)
            if done == 0:
                break
            sent += done
        return sent

    def trickle_until(self, f, offset, count, release):
        sent = 0
        last = time.monotonic()
        while not os.path.exists(release):
            if sent < count and time.monotonic() - last >= 1:
                sent += self.send_file_part(f, offset + sent, 1)
                last = time.monotonic()
            time.sleep(0.05)
        return sent

    def send_chunked(self, path, start, count, chunk_bytes):
        with open(path, "rb") as f:
            f.seek(start)
            while count > 0:
                data = f.read(min(chunk_bytes, count))
                if not data:
                    break
                count -= len(data)
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()


class QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up mid-answer (a test of cancel or stall) is
        # expected here, not a failure of the server.
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    Handler.hub = Hub(args.root, args.scenario, args.log)
    server = QuietServer(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    Handler.hub.port = server.server_address[1]
    print(f"PORT {Handler.hub.port}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
