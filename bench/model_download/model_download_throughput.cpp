// Download throughput from a loopback hub: the model hub client (four
// transfers, partial files, flush and rename) against a plain `curl -o` of
// the same six files, and against `curl -o` followed by a `sync` of the
// files (the same durability), in one run, best of three each. The weights are a
// sparse 2.1 GB file on the server's side, so the server costs little and
// the figure is the client's: receiving, writing and flushing.
#include "platform/linux/curl_http_client.h"
#include "platform/model_hub.h"
#include "support/hub_server.h"
#include "support/scratch_directory.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

// Sizes the served weights file and is also the numerator of the MB/s figures, 2100 MB per run;
// the bytes of the five small files are left out of the rate.
constexpr std::uint64_t kWeightsBytes = 2'100'000'000;
// The served files, the hub request and the curl and sync arguments all come from this list, so
// both clients move the same set. main picks out the weights by name, so renaming that entry means
// changing main too.
std::vector<std::string> const kFiles { "config.json", "merges.txt", "quantization_config.json", "tokenizer_config.json", "vocab.json", "weights.safetensors" };

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::optional<double> hub_client_run(test_support::HubServer const& server, std::filesystem::path const& local)
{
    std::filesystem::create_directories(local);
    auto hub = platform::ModelHubClient::create(*platform::CurlHttpClient::create(), { .endpoint = server.endpoint() });
    if (!hub)
        return std::nullopt;
    // The clock starts once the directory and the client exist, so their setup is not counted. The
    // curl figure does include starting its process.
    auto const start = std::chrono::steady_clock::now();
    auto result = hub->snapshot_download({ .owner = "zorvane", .name = "model", .revision = "main", .files = kFiles, .local_dir = local });
    auto const elapsed = seconds_since(start);
    if (!result) {
        fmt::print(stderr, "hub client failed: {}\n", result.error().text);
        return std::nullopt;
    }
    return elapsed;
}

// True only if the program started, could be waited for and reported success; the call blocks
// until it exits, so callers can time it from outside.
bool run_program(std::string program, std::vector<std::string> arguments)
{
    auto child = core::ChildProcess::spawn({ .program = std::move(program), .arguments = std::move(arguments), .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Inherited });
    if (!child)
        return false;
    auto status = child->wait();
    return status && status->success();
}

struct CurlTimes {
    double download { 0 };
    double flushed { 0 }; // the download and a flush of its files, as the hub client does
};

std::optional<CurlTimes> curl_run(test_support::HubServer const& server, std::filesystem::path const& local)
{
    std::filesystem::create_directories(local);
    std::vector<std::string> arguments { "--silent", "--show-error", "--fail" };
    // Each -o applies to the URL that follows it, so the pairs must stay in this order. One curl
    // process fetches all six.
    for (auto const& name : kFiles) {
        arguments.push_back("-o");
        arguments.push_back((local / name).string());
        arguments.push_back(server.endpoint() + "/zorvane/model/resolve/main/" + name);
    }
    auto const start = std::chrono::steady_clock::now();
    if (!run_program("/usr/bin/curl", arguments))
        return std::nullopt;
    // Taken before the sync, so this figure holds the download alone.
    CurlTimes times { .download = seconds_since(start) };
    std::vector<std::string> paths;
    for (auto const& name : kFiles)
        paths.push_back((local / name).string());
    if (!run_program("/usr/bin/sync", paths))
        return std::nullopt;
    // Measured from the same start, so it includes the download: 2.0 s of curl and 0.5 s of sync
    // give 2.5.
    times.flushed = seconds_since(start);
    return times;
}

}

int main()
{
    ::setenv("ZORVANE_SOURCE_ROOT", ZORVANE_BENCH_SOURCE_ROOT, 0);
    test_support::ScratchDirectory scratch;
    auto const files = scratch.path() / "repository";
    std::filesystem::create_directories(files);
    for (auto const& name : kFiles) {
        if (name != "weights.safetensors")
            test_support::write_file(files / name, "{\"bench\": true}");
    }
    // resize_file needs an existing file, so an empty one is created first; growing it leaves a
    // hole that reads as zeros.
    std::ofstream(files / "weights.safetensors").flush();
    std::filesystem::resize_file(files / "weights.safetensors", kWeightsBytes);
    auto server = test_support::HubServer::start(files, scratch.path());
    if (!server) {
        fmt::print(stderr, "the loopback hub did not start\n");
        return 1;
    }

    // Larger than any plausible run, so the first result replaces it.
    double best_hub = 1e9;
    double best_curl = 1e9;
    double best_curl_flushed = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto const hub_dir = scratch.path() / "hub";
        auto const curl_dir = scratch.path() / "curl";
        auto hub = hub_client_run(*server, hub_dir);
        // Removed outside the timed part, so the next run starts from an empty directory and the
        // two copies of the weights never share the disk.
        std::filesystem::remove_all(hub_dir);
        auto curl = curl_run(*server, curl_dir);
        std::filesystem::remove_all(curl_dir);
        // One failed run ends the program before the summary, so the bests always cover three
        // complete runs.
        if (!hub || !curl) {
            fmt::print(stderr, "run {} failed\n", run + 1);
            return 1;
        }
        fmt::print("run {}: hub client {:.2f} s, curl -o {:.2f} s, curl -o and sync {:.2f} s\n", run + 1, *hub, curl->download, curl->flushed);
        // Each best is kept on its own, so the three may come from different runs.
        best_hub = std::min(best_hub, *hub);
        best_curl = std::min(best_curl, curl->download);
        best_curl_flushed = std::min(best_curl_flushed, curl->flushed);
    }
    double const megabytes = static_cast<double>(kWeightsBytes) / 1e6;
    // The size cancels out, so the ratio of speeds is curl's time over the hub client's: 2.0 s
    // against 2.5 s is 1050 and 840 MB/s, ratio 0.80. The target is only printed; the exit status
    // does not depend on it.
    fmt::print("hub client: {:.0f} MB/s   curl -o: {:.0f} MB/s   ratio {:.2f} (target >= 0.90)\n", megabytes / best_hub, megabytes / best_curl, best_curl / best_hub);
    fmt::print("the hub client flushes every file before its rename; against curl -o and sync: {:.0f} MB/s, ratio {:.2f}\n", megabytes / best_curl_flushed,
        best_curl_flushed / best_hub);
    return 0;
}
