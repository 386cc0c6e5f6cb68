// The whole model from the loopback hub, its weights a sparse 2.1 GB file:
// the download manager goes from "notInstalled" to "ready" through the
// real libcurl client, with progress events on the way, and every byte is
// in place.
#include "desktop/model_download/model_download_manager.h"
#include "desktop/model_download/model_validation.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/curl_http_client.h"
#include "support/hub_server.h"
#include "support/model_directory.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kWeightsBytes = 2'100'000'000;

TEST(ModelHubLarge, TheManagerDownloadsAndInstallsTheModel)
{
    test_support::ScratchDirectory scratch(test_support::memory_backed_base());
    ASSERT_FALSE(scratch.path().empty());
    auto files = scratch.path() / "repository";
    test_support::write_model_directory(files, kWeightsBytes);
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
    std::uint64_t total = 0;
    for (auto const& entry : std::filesystem::directory_iterator(files))
        total += entry.file_size();
    EXPECT_EQ(status.downloadedBytes, total);
    EXPECT_EQ(std::filesystem::file_size(model / "weights.safetensors"), kWeightsBytes);
    int progress_events = 0;
    for (auto const& event : shell.events_named("zorvane://model-download")) {
        if (event.payload["phase"] == "downloading" && event.payload["downloadedBytes"].get<std::uint64_t>() > 0)
            ++progress_events;
    }
    EXPECT_GT(progress_events, 5);
}

}
