// Browser runtime figures, best of three each, in one run:
// - extraction: `extract_archive` (plan, then unpacking relative to
//   directory descriptors) of a 150 MB archive of 15,000 files against
//   `unzip -q` of the same archive into a fresh directory;
// - download: `download_archive` over libcurl from a loopback server
//   (written and flushed) against `curl -o` of the same 400 MB file, and
//   `curl -o` followed by `sync` of the file (the same durability).
#include "desktop/browser_runtime/archive_extraction.h"
#include "desktop/browser_runtime/runtime_transfer.h"
#include "platform/linux/curl_http_client.h"
#include "support/browser_archives.h"
#include "support/hub_server.h"
#include "support/scratch_directory.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// With kFileBytes this fixes the unpacked size that extraction() prints: 15,000 x 10,000 bytes =
// 150 MB.
constexpr int kFiles = 15'000;
constexpr int kFileBytes = 10'000;
constexpr std::uint64_t kArchiveBytes = 400'000'000;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives true only if the program started, could be waited for and reported success, so a missing
// tool and a failing one look the same to the caller. Its standard output goes to the benchmark's
// own.
bool run_program(std::string program, std::vector<std::string> arguments)
{
    auto child = core::ChildProcess::spawn({ .program = std::move(program), .arguments = std::move(arguments), .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Inherited });
    if (!child)
        return false;
    auto status = child->wait();
    return status && status->success();
}

// Keeps the smallest of three times, so 2.1, 1.9 and 2.4 s give 1.9. One failed run ends the
// series with nullopt, and the remaining runs are not made. The callback reads the clock itself,
// which lets it clear old output outside the measured time.
template<typename Run>
std::optional<double> best_of_three(Run run)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto const seconds = run();
        if (!seconds)
            return std::nullopt;
        best = std::min(best, *seconds);
    }
    return best;
}

int extraction(fs::path const& scratch)
{
    auto const archive = scratch / "many.zip";
    if (!test_support::make_archives({ { archive.string(), { { "entries", test_support::browser_entries() }, { "many", { { "count", kFiles }, { "size", kFileBytes }, { "per_directory", 100 } } } } } })) {
        fmt::print(stderr, "the archive could not be built\n");
        return 1;
    }
    auto const destination = scratch / "out";
    auto ours = best_of_three([&]() -> std::optional<double> {
        // Deleting the previous output comes before the clock starts: each run then unpacks into a
        // directory that does not exist yet, and the deletion is not counted.
        fs::remove_all(destination);
        auto const start = std::chrono::steady_clock::now();
        auto extracted = desktop::extract_archive(archive, destination);
        auto const elapsed = seconds_since(start);
        if (!extracted) {
            fmt::print(stderr, "extract_archive: {}\n", extracted.error());
            return std::nullopt;
        }
        return elapsed;
    });
    // This time covers starting the unzip process and waiting for its end as well as the
    // unpacking.
    auto unzip = best_of_three([&]() -> std::optional<double> {
        fs::remove_all(destination);
        auto const start = std::chrono::steady_clock::now();
        if (!run_program("/usr/bin/unzip", { "-q", archive.string(), "-d", destination.string() }))
            return std::nullopt;
        return seconds_since(start);
    });
    // Done before the results are checked, so that the last unpacked tree is gone on failure too
    // and does not take up room during the download that follows in the same scratch directory.
    fs::remove_all(destination);
    if (!ours || !unzip)
        return 1;
    double const megabytes = static_cast<double>(kFiles) * kFileBytes / 1e6;
    // The ratio divides times, so lower is better: 2.6 s against 2.0 s gives 1.30. The target is
    // only printed; missing it does not change the return value.
    fmt::print("extraction of {:.0f} MB in {} files: extract_archive {:.2f} s, unzip -q {:.2f} s, ratio {:.2f} (target <= 1.30)\n", megabytes, kFiles, *ours, *unzip,
        *ours / *unzip);
    return 0;
}

int download(fs::path const& scratch)
{
    auto const files = scratch / "served";
    fs::create_directories(files);
    // resize_file needs an existing file, so an empty one is created first and then extended to
    // 400 MB, which reads as zeros.
    std::ofstream(files / "chromium.zip").flush();
    fs::resize_file(files / "chromium.zip", kArchiveBytes);
    auto server = test_support::HubServer::start(files, scratch);
    auto client = platform::CurlHttpClient::create();
    if (!server || !client) {
        fmt::print(stderr, "the loopback server or the HTTP client did not start\n");
        return 1;
    }
    auto const url = server->endpoint() + "/o/n/resolve/r/chromium.zip";
    auto const target = scratch / "chromium.zip";
    desktop::BrowserRuntimeEndpoints endpoints;
    auto ours = best_of_three([&]() -> std::optional<double> {
        fs::remove(target);
        auto const start = std::chrono::steady_clock::now();
        auto received = desktop::download_archive(**client, url, target, endpoints, {}, {});
        auto const elapsed = seconds_since(start);
        if (!received) {
            fmt::print(stderr, "download_archive: {}\n", received.error());
            return std::nullopt;
        }
        return elapsed;
    });
    // Kept outside the callback, which can return only one figure per run. It has its own minimum,
    // so the best flushed time may come from a different run than the best plain curl time.
    double curl_flushed = 1e9;
    auto curl = best_of_three([&]() -> std::optional<double> {
        fs::remove(target);
        auto const start = std::chrono::steady_clock::now();
        if (!run_program("/usr/bin/curl", { "--silent", "--show-error", "--fail", "-o", target.string(), url }))
            return std::nullopt;
        // Read before sync starts, while the later reading uses the same start: 0.5 s of curl and
        // 0.3 s of sync give 0.5 here and 0.8 for curl_flushed.
        auto const elapsed = seconds_since(start);
        if (!run_program("/usr/bin/sync", { target.string() }))
            return std::nullopt;
        curl_flushed = std::min(curl_flushed, seconds_since(start));
        return elapsed;
    });
    fs::remove(target);
    // A value in curl means that all three runs also got past sync, so curl_flushed no longer
    // holds its starting 1e9 when it is used below.
    if (!ours || !curl)
        return 1;
    double const megabytes = static_cast<double>(kArchiveBytes) / 1e6;
    // Here the ratio compares speeds, so the times are divided the other way round and higher is
    // better: 0.50 s for download_archive and 0.45 s for curl give 0.90.
    fmt::print("download of {:.0f} MB: download_archive {:.0f} MB/s, curl -o {:.0f} MB/s, ratio {:.2f} (target >= 0.90); against curl -o and sync {:.0f} MB/s, ratio {:.2f}\n",
        megabytes, megabytes / *ours, megabytes / *curl, *curl / *ours, megabytes / curl_flushed, curl_flushed / *ours);
    return 0;
}

}

int main()
{
    ::setenv("ZORVANE_SOURCE_ROOT", ZORVANE_BENCH_SOURCE_ROOT, 0);
    // Off the shared disk where there is a memory file system.
    test_support::ScratchDirectory scratch(test_support::memory_backed_base());
    int status = extraction(scratch.path());
    // The download runs even when the extraction failed, and either failure leaves the exit status
    // at 1.
    status |= download(scratch.path());
    return status;
}
