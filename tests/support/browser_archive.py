#!/usr/bin/env python3
"""Builds ZIP archives for the browser-runtime tests with zipfile.

Reads one JSON object from standard input, {"<archive path>": spec, ...},
and writes each archive. A spec is {"entries": [entry, ...]} where an
entry is
  {"name": N, "data": TEXT}                      a file holding TEXT
  {"name": N, "size": S}                         a file of S bytes (a fixed
                                                 pseudo-random pattern)
  {"name": N, "kind": "dir"}                     a directory ("/" appended)
  {"name": N, "kind": "link", "target": T}       a symbolic link to T
  {"name": N, "kind": "link", "target_hex": H}   a link to the bytes H
with optional
  "mode": M            Unix permission bits, set-id bits included (files
                       0o644 and directories 0o755 otherwise)
  "stored": true       no compression (deflate otherwise)
  "no_unix": true      record no Unix attributes at all
  "declared_size": D   write D as the uncompressed size in both headers
  "bad_crc": true      write a wrong CRC-32 in both headers
A spec may also hold {"many": {"count": C, "size": S, "per_directory": P}}:
C files of S bytes, P to a directory, after the listed entries.
"""

import json
import zlib
import random
import stat
import struct
import sys
import zipfile


def pattern(size, seed):
    # Half random, half repeated text: compresses about as a program does.
    rng = random.Random(seed)
    half = size // 2
    noise = rng.randbytes(half)
    text = (b"zorvane browser runtime test data " * (size // 34 + 1))[: size - half]
    return noise + text


def entry_info(entry):
    kind = entry.get("kind", "file")
    name = entry["name"]
    if kind == "dir" and not name.endswith("/"):
        name += "/"
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_STORED if entry.get("stored") or kind != "file" else zipfile.ZIP_DEFLATED
    if not entry.get("no_unix"):
        info.create_system = 3
        if kind == "dir":
            info.external_attr = ((stat.S_IFDIR | entry.get("mode", 0o755)) << 16) | 0x10
        elif kind == "link":
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
        else:
            info.external_attr = (stat.S_IFREG | entry.get("mode", 0o644)) << 16
    else:
        info.create_system = 0
        info.external_attr = 0x10 if kind == "dir" else 0
    if kind == "link":
        data = bytes.fromhex(entry["target_hex"]) if "target_hex" in entry else entry["target"].encode()
    elif kind == "dir":
        data = b""
    elif "data" in entry:
        data = entry["data"].encode()
    else:
        data = pattern(entry["size"], zlib.crc32(name.encode()))
    return info, data


def patch(path, name, declared_size=None, bad_crc=False):
    with open(path, "r+b") as f:
        blob = bytearray(f.read())
        end = blob.rfind(b"PK\x05\x06")
        count, _, directory = struct.unpack_from("<HII", blob, end + 10)
        offset = directory
        encoded = name.encode()
        for _ in range(count):
            name_length, extra_length, comment_length = struct.unpack_from("<HHH", blob, offset + 28)
            local = struct.unpack_from("<I", blob, offset + 42)[0]
            if bytes(blob[offset + 46 : offset + 46 + name_length]) == encoded:
                for crc_at, size_at in ((offset + 16, offset + 24), (local + 14, local + 22)):
                    if bad_crc:
                        crc = struct.unpack_from("<I", blob, crc_at)[0]
                        struct.pack_into("<I", blob, crc_at, crc ^ 0xFFFFFFFF)
                    if declared_size is not None:
                        struct.pack_into("<I", blob, size_at, declared_size)
            offset += 46 + name_length + extra_length + comment_length
        f.seek(0)
        f.write(blob)


def build(path, spec):
    patches = []
    with zipfile.ZipFile(path, "w") as archive:
        for entry in spec.get("entries", []):
            info, data = entry_info(entry)
            archive.writestr(info, data)
            if "declared_size" in entry or entry.get("bad_crc"):
                patches.append((info.filename, entry.get("declared_size"), entry.get("bad_crc", False)))
        many = spec.get("many")
        if many:
            per_directory = many.get("per_directory", 100)
            for index in range(many["count"]):
                name = f"many/d{index // per_directory:05}/f{index:07}.bin"
                info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.create_system = 3
                info.external_attr = (stat.S_IFREG | 0o644) << 16
                archive.writestr(info, pattern(many["size"], index))
    for name, declared_size, bad_crc in patches:
        patch(path, name, declared_size, bad_crc)


def main():
    for path, spec in json.load(sys.stdin).items():
        build(path, spec)
    return 0


if __name__ == "__main__":
    sys.exit(main())
