// download_hub_file: one file of a snapshot, from its address into
// `directory`, resumed from "{name}.incomplete" when a part of it is there.
//
// The file's bytes are written at their own offsets, so a resumed answer
// (206 from the partial file's length) continues the file and a full
// answer (200) starts it again. An answer that begins elsewhere, whose
// range ends past the file's length or disagrees with its body's, or that
// sends more than it or the hub announced, or breaks off, fails the file
// and keeps what was written.
//
// The file is whole only when it matches what the hub says of it
// (announced_object): its size, and its SHA-256 where the hub gives one.
// A file whose size nobody announced (a body that ends where the line
// closes, without "X-Linked-Size") is never whole: it fails, and its bytes
// stay for the next run, whose range answer names the whole length.
// An answer that ends cleanly but short of that size is resumed from where
// it ended; a file whose bytes do not match the SHA-256 is emptied and
// fetched again; each while the file has answers left (three in all), and
// otherwise the file fails. Only a whole file is flushed and renamed to
// `name`. Called on a transfer thread; reports to `progress`.
#pragma once

#include "platform/http_client.h"
#include "platform/model_hub.h"
#include "platform/model_hub_progress.h"

#include <filesystem>
#include <string>

namespace platform {

// An error text, prefixed with the file's name.
HubResult<void> download_hub_file(HttpClient& http, HttpRequest request, std::filesystem::path const& directory, std::string const& name, SnapshotProgress& progress);

}
