// ModelHubClient: downloads files of one repository revision of a model
// hub (the Hugging Face Hub's "resolve" addresses) into a local directory.
//
// `snapshot_download` fetches each file of the request's allow-list with
// one GET of "{endpoint}/{owner}/{name}/resolve/{revision}/{file}" (each
// part percent-encoded on its own), at most `max_workers` at once. Only the
// allow-listed names are ever written, flat in `local_dir`: nothing the
// server sends names a path. A file is written to "{file}.incomplete",
// flushed, and renamed to its own name once it matches the size and, for a
// large-file-storage object, the SHA-256 that the hub announces for it
// ("X-Linked-Size", "X-Linked-Etag"; see download_hub_file), and never
// when nobody announced its size; a file already present under its own
// name counts as complete and is not fetched, and a partial file is
// resumed with a Range request. A cancel, a failure or a lost connection
// leaves the partial files for the next run.
//
// Redirects are followed only to https, or, when the endpoint itself is
// plain http on a loopback host (a local test hub), to that same host.
// The endpoint's user part goes with the requests and into no text.
// Error texts carry what went wrong in plain words: "HTTP 429 ... rate
// limit", "timed out", the system's "No space left on device", "could not
// connect", "dns lookup failed", "cancelled".
//
// Progress goes to the request's handler from the transfer threads, one
// call at a time, in this order: one start event (the bytes of the files
// already complete: the total is not known before the answers come),
// per-file and aggregate events as bytes arrive (each kind at most once per
// `progress_interval`, a file's first and last event always), and one
// completion event when every file is in place. Totals grow as the answers
// announce their lengths.
//
// Any thread may call `snapshot_download`; it blocks until the download
// ends. One client may serve several downloads, but two downloads into the
// same directory at once are the caller's to prevent.
#pragma once

#include "core/error.h"
#include "platform/app_paths.h"
#include "platform/http_client.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace platform {

inline constexpr char const* kDefaultHubEndpoint = "https://huggingface.co";
inline constexpr char const* kPartialFileSuffix = ".incomplete";

enum class HubFileState : std::uint8_t {
    Started,
    InProgress,
    Complete,
};

struct HubFileProgress {
    std::string name;
    std::uint64_t done { 0 };
    std::uint64_t total { 0 };
    HubFileState state { HubFileState::Started };

    bool operator==(HubFileProgress const&) const = default;
};

struct HubStartEvent {
    std::uint64_t total_bytes { 0 };
};

struct HubFilesEvent {
    std::vector<HubFileProgress> files;
};

struct HubAggregateEvent {
    std::uint64_t done { 0 };
    std::uint64_t total { 0 };
    std::optional<double> bytes_per_second;
};

struct HubCompletedEvent { };

using HubEvent = std::variant<HubStartEvent, HubFilesEvent, HubAggregateEvent, HubCompletedEvent>;

class HubProgressHandler {
public:
    virtual ~HubProgressHandler() = default;
    virtual void on_progress(HubEvent const& event) = 0;
};

struct HubClientSettings {
    std::string endpoint { kDefaultHubEndpoint };
    std::chrono::milliseconds connect_timeout { std::chrono::seconds(10) };
    // A body has no overall limit (a model file is gigabytes); it fails
    // when no byte arrives for `stall_timeout`. The answer up to its head
    // (redirects included) is the short exchange, bounded as a whole.
    std::chrono::milliseconds stall_timeout { std::chrono::seconds(30) };
    std::chrono::milliseconds head_timeout { std::chrono::seconds(60) };
    std::optional<std::filesystem::path> ca_file;
    std::chrono::milliseconds progress_interval { std::chrono::milliseconds(100) };

    // The defaults, with the endpoint from HF_ENDPOINT when it is set and
    // not empty.
    static HubClientSettings from_environment(EnvironmentLookup const& environment);
};

struct SnapshotRequest {
    std::string owner;
    std::string name;
    std::string revision;
    // Plain file names; the only files the download writes.
    std::vector<std::string> files;
    std::filesystem::path local_dir;
    unsigned max_workers { 4 };
    HubProgressHandler* progress { nullptr };
    std::stop_token cancel;
};

enum class HubFailure : std::uint8_t {
    Cancelled,
    Failed,
};

struct HubError {
    HubFailure kind { HubFailure::Failed };
    std::string text;
};

template<typename T>
using HubResult = std::expected<T, HubError>;

class ModelHubClient {
public:
    // Fails for an endpoint that is not https, or plain http on a loopback
    // host.
    static core::ErrorOr<ModelHubClient> create(std::shared_ptr<HttpClient> http, HubClientSettings settings);

    HubClientSettings const& settings() const { return m_settings; }

    std::string file_url(std::string_view owner, std::string_view name, std::string_view revision, std::string_view file) const;

    HubResult<void> snapshot_download(SnapshotRequest const& request) const;

private:
    ModelHubClient(std::shared_ptr<HttpClient> http, HubClientSettings settings, RedirectPolicy redirects);

    std::shared_ptr<HttpClient> m_http;
    HubClientSettings m_settings;
    RedirectPolicy m_redirects;
};

}
