// download_hub_file: one file of a snapshot, from its address into
// `directory`, resumed from "{name}.incomplete" when a part of it is there.
//
// The file's bytes are written at their own offsets, so a resumed answer
// (206 from the partial file's length) continues the file and a full
// answer (200) starts it again. An answer that begins elsewhere, or sends
// more than it announced, or ends short, fails the file and keeps what was
// written. The complete file is flushed and renamed to `name`. Called on a
// transfer thread; reports to `progress`.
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
