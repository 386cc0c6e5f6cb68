/*
 * Downloads the files of a model snapshot into a local directory, several at a time. create
 * accepts only an https endpoint or http on loopback and picks the redirect policy to match.
 * snapshot_download counts files already on disk as done and puts the rest in a Snapshot, from
 * which the calling thread and its helpers take names until none is left or one fails. The workers
 * share one stop source, which both the caller's cancel and a failed transfer trigger.
 */
#include "platform/model_hub.h"

#include "core/sys.h"
#include "core/thread.h"
#include "platform/http_url.h"
#include "platform/model_hub_progress.h"
#include "platform/model_hub_transfer.h"

#include <atomic>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>

namespace platform {

namespace {

// Names are joined to local_dir, so a slash or a dot name could lead out of that directory, and a
// NUL would cut the path short in system calls.
bool is_plain_file_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string trim_trailing_slashes(std::string endpoint)
{
    // file_url puts its own slash after the endpoint, so one left here would be doubled.
    while (endpoint.ends_with('/'))
        endpoint.pop_back();
    return endpoint;
}

// The work of one snapshot, shared by its transfer threads.
struct Snapshot {
    HttpClient& http;
    HttpRequest base_request;
    ModelHubClient const& client;
    SnapshotRequest const& request;
    SnapshotProgress& progress;
    std::stop_source& abort;

    std::mutex mutex;
    std::vector<std::string> pending; // taken from the back
    std::optional<HubError> first_error;

    std::optional<std::string> next_file()
    {
        std::lock_guard lock(mutex);
        // An error recorded by one worker also keeps the others from starting another file.
        if (pending.empty() || first_error)
            return std::nullopt;
        auto name = std::move(pending.back());
        pending.pop_back();
        return name;
    }

    void fail(HubError error)
    {
        {
            std::lock_guard lock(mutex);
            // A failure stops the other transfers, which may then report Cancelled. A real failure
            // therefore replaces a Cancelled one, and otherwise the first error stays.
            if (!first_error || first_error->kind == HubFailure::Cancelled)
                first_error = std::move(error);
        }
        // request_stop runs the registered stop callbacks on this thread, so the mutex is released
        // before it.
        abort.request_stop();
    }

    void run_transfers()
    {
        while (auto name = next_file()) {
            auto request = base_request;
            request.url = client.file_url(this->request.owner, this->request.name, this->request.revision, *name);
            if (auto done = download_hub_file(http, std::move(request), this->request.local_dir, *name, progress); !done)
                fail(std::move(done).error());
        }
    }
};

}

HubClientSettings HubClientSettings::from_environment(EnvironmentLookup const& environment)
{
    HubClientSettings settings;
    if (environment) {
        // An empty variable counts as unset and keeps the default endpoint.
        if (auto endpoint = environment("HF_ENDPOINT"); endpoint && !endpoint->empty())
            settings.endpoint = *endpoint;
    }
    return settings;
}

core::ErrorOr<ModelHubClient> ModelHubClient::create(std::shared_ptr<HttpClient> http, HubClientSettings settings)
{
    if (!http)
        return std::unexpected(core::Error::message("no HTTP client is available for the model hub"));
    settings.endpoint = trim_trailing_slashes(std::move(settings.endpoint));
    auto origin = parse_url_origin(settings.endpoint);
    if (origin && origin->scheme == "https")
        return ModelHubClient(std::move(http), std::move(settings), RedirectPolicy::HttpsOnly);
    if (origin && origin->scheme == "http" && is_loopback_host(origin->host))
        return ModelHubClient(std::move(http), std::move(settings), RedirectPolicy::HttpsOrSameLoopbackHost);
    return std::unexpected(core::Error::message(fmt::format("model hub endpoint {} is neither https nor http on this machine's loopback", without_user_info(settings.endpoint))));
}

ModelHubClient::ModelHubClient(std::shared_ptr<HttpClient> http, HubClientSettings settings, RedirectPolicy redirects)
    : m_http(std::move(http))
    , m_settings(std::move(settings))
    , m_redirects(redirects)
{
}

std::string ModelHubClient::file_url(std::string_view owner, std::string_view name, std::string_view revision, std::string_view file) const
{
    return fmt::format("{}/{}/{}/resolve/{}/{}", m_settings.endpoint, percent_encode_component(owner), percent_encode_component(name),
        percent_encode_component(revision), percent_encode_component(file));
}

HubResult<void> ModelHubClient::snapshot_download(SnapshotRequest const& request) const
{
    auto failure = [](std::string text) { return std::unexpected(HubError { .kind = HubFailure::Failed, .text = std::move(text) }); };
    // Every name is checked before any transfer starts, so one bad name means that nothing is
    // downloaded.
    for (auto const& file : request.files) {
        if (!is_plain_file_name(file))
            return failure(fmt::format("refusing to write {:?}: not a plain file name", file));
    }

    std::stop_source abort;
    // If cancel was already requested, the callback runs right here in the constructor, and the
    // check below sees it.
    std::stop_callback forward_cancel(request.cancel, [&] { abort.request_stop(); });
    if (abort.stop_requested())
        return std::unexpected(HubError { .kind = HubFailure::Cancelled, .text = "cancelled" });

    SnapshotProgress progress(request.files, request.progress, m_settings.progress_interval);
    std::vector<std::string> pending;
    for (auto const& file : request.files) {
        // Only a regular file counts as complete; a failed stat or a directory of that name leaves
        // the file pending.
        if (auto stat = core::sys::stat((request.local_dir / file).string()); stat && S_ISREG(stat->st_mode))
            progress.already_complete(file, static_cast<std::uint64_t>(stat->st_size));
        else
            pending.insert(pending.begin(), file);
    }
    progress.send_start();

    // Holds references to locals of this call, so the helper threads must be joined before it
    // returns.
    Snapshot snapshot {
        .http = *m_http,
        .base_request = {
            .connect_timeout = m_settings.connect_timeout,
            .stall_timeout = m_settings.stall_timeout,
            .head_timeout = m_settings.head_timeout,
            .redirects = m_redirects,
            .ca_file = m_settings.ca_file,
            .cancel = abort.get_token(),
        },
        .client = *this,
        .request = request,
        .progress = progress,
        .abort = abort,
        .pending = std::move(pending),
    };

    // At least one worker but no more than there are files: max_workers 0 with 3 files gives 1,
    // and 8 gives 3. With nothing pending it is 0, and run_transfers below returns at once.
    auto const workers = std::min<std::size_t>(std::max(1u, request.max_workers), snapshot.pending.size());
    std::vector<core::Thread> threads;
    // Starts at 1 because the calling thread is a worker too: 3 workers mean 2 helpers.
    for (std::size_t i = 1; i < workers; ++i) {
        auto thread = core::start_named_thread("zorvane-hub-transfer", [&snapshot] { snapshot.run_transfers(); });
        // Fewer helpers only make it slower, as the calling thread goes on until the list is
        // empty.
        if (!thread)
            break;
        threads.push_back(std::move(*thread));
    }
    snapshot.run_transfers();
    for (auto& thread : threads) {
        if (auto joined = thread.join(); !joined)
            snapshot.fail(HubError { .kind = HubFailure::Failed, .text = joined.error().text() });
    }

    // Asked before first_error, so a cancel by the caller is reported as such, whatever error the
    // stopped transfers left behind.
    if (request.cancel.stop_requested())
        return std::unexpected(HubError { .kind = HubFailure::Cancelled, .text = "cancelled" });
    // Read without the mutex, since the helpers have been joined by now.
    if (snapshot.first_error)
        return std::unexpected(std::move(*snapshot.first_error));

    if (auto directory = core::sys::open(request.local_dir.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Flushes the directory itself, so that the new file names, not just the contents, survive
        // a crash. Completion is reported only after this.
        if (auto flushed = core::sys::fsync(directory->get()); !flushed)
            return failure(flushed.error().text());
    }
    progress.send_completion();
    return {};
}

}
