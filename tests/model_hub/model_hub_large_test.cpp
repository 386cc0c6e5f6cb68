// The whole snapshot with a sparse 2 GB weights file from the loopback hub:
// every byte arrives, in place under its own name, with progress; and the
// model download manager taking the same road from "notInstalled" to
// "ready".
#include "desktop/model_download/model_download_manager.h"
#include "desktop/model_download/model_validation.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/curl_http_client.h"
#include "platform/model_hub.h"
#include "support/hub_server.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace {

constexpr std::uint64_t kWeightsBytes = 2'100'000'000;

struct CountingHandler final : platform::HubProgressHandler {
    void on_progress(platform::HubEvent const& event) override
    {
        ++events;
        if (auto const* aggregate = std::get_if<platform::HubAggregateEvent>(&event))
            last_done = aggregate->done;
        if (std::holds_alternative<platform::HubCompletedEvent>(event))
            completed = true;
    }
    std::atomic<int> events { 0 };
    std::atomic<std::uint64_t> last_done { 0 };
    std::atomic<bool> completed { false };
};

// A repository whose small files are those of a valid model.
void write_repository(std::filesystem::path const& files)
{
    std::filesystem::create_directories(files);
    test_support::write_file(files / "config.json", R"({"model_type": "qwen3_asr"})");
    test_support::write_file(files / "quantization_config.json", R"({"bits": 8, "group_size": 64})");
    for (auto name : { "merges.txt", "tokenizer_config.json", "vocab.json" })
        test_support::write_file(files / name, "{}");
    std::ofstream(files / "weights.safetensors").flush();
    std::filesystem::resize_file(files / "weights.safetensors", kWeightsBytes);
}

TEST(ModelHubLarge, DownloadsASparseTwoGigabyteWeightsFile)
{
    test_support::ScratchDirectory scratch;
    auto files = scratch.path() / "repository";
    auto local = scratch.path() / "staging";
    write_repository(files);
    std::filesystem::create_directories(local);
    auto server = test_support::HubServer::start(files, scratch.path());
    ASSERT_NE(server, nullptr);

    auto hub = platform::ModelHubClient::create(*platform::CurlHttpClient::create(), { .endpoint = server->endpoint() });
    ASSERT_TRUE(hub.has_value());
    CountingHandler handler;
    auto result = hub->snapshot_download({
        .owner = "zorvane",
        .name = "model",
        .revision = "0123456789abcdef0123456789abcdef01234567",
        .files = { "config.json", "merges.txt", "quantization_config.json", "tokenizer_config.json", "vocab.json", "weights.safetensors" },
        .local_dir = local,
        .progress = &handler,
    });
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(std::filesystem::file_size(local / "weights.safetensors"), kWeightsBytes);
    EXPECT_TRUE(handler.completed);
    std::uint64_t total = 0;
    for (auto const& entry : std::filesystem::directory_iterator(files))
        total += entry.file_size();
    EXPECT_EQ(handler.last_done, total);
    EXPECT_GT(handler.events, 10);
}

TEST(ModelHubLarge, TheManagerDownloadsAndInstallsTheModel)
{
    test_support::ScratchDirectory scratch;
    auto files = scratch.path() / "repository";
    write_repository(files);
    auto server = test_support::HubServer::start(files, scratch.path());
    ASSERT_NE(server, nullptr);

    platform::FakeShell shell;
    shell.managed_state().manage<platform::HttpClient>(std::shared_ptr<platform::HttpClient>(*platform::CurlHttpClient::create()));
    auto const model = scratch.path() / "cache" / "Zorvane" / "models" / "Qwen3-ASR-1.7B-8bit";
    auto endpoint = server->endpoint();
    desktop::ModelDownloadManager manager(model, [&](std::string_view name) -> std::optional<std::string> {
        if (name == "HF_ENDPOINT")
            return endpoint;
        if (name == "ZORVANE_MODEL_REPOSITORY")
            return "zorvane/qwen3-asr";
        return std::nullopt;
    });
    ASSERT_EQ(manager.status().phase, desktop::ModelDownloadPhase::NotInstalled);
    ASSERT_TRUE(manager.start(shell).has_value());
    shell.task_runtime().wait_for_tasks_for_testing();

    auto status = manager.status();
    EXPECT_EQ(status.phase, desktop::ModelDownloadPhase::Ready) << status.message;
    EXPECT_EQ(status.message, "模型安装完成，可以开始本地听写。");
    EXPECT_TRUE(desktop::validate_model_directory(model).has_value());
    EXPECT_EQ(server->requests().size(), 6u);
    int progress_events = 0;
    for (auto const& event : shell.events_named("zorvane://model-download")) {
        if (event.payload["phase"] == "downloading" && event.payload["downloadedBytes"].get<std::uint64_t>() > 0)
            ++progress_events;
    }
    EXPECT_GT(progress_events, 5);
}

}
