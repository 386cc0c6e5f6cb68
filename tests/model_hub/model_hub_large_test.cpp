// The whole model from the loopback hub, its weights a sparse 2.1 GB file:
// the download manager goes from "notInstalled" to "ready" through the
// real libcurl client, with progress events on the way, and every byte is
// in place; weights that arrive short are never installed short.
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
constexpr std::uint64_t kShortBytes = 2'050'000'000;

// A scratch cache in memory, a hub serving the model with 2.1 GB weights,
// and a manager pointed at both.
struct LargeSetup {
    LargeSetup()
    {
        if (scratch.path().empty())
            return;
        files = scratch.path() / "repository";
        test_support::write_model_directory(files, kWeightsBytes);
        server = test_support::HubServer::start(files, scratch.path());
        shell.managed_state().manage<platform::HttpClient>(std::shared_ptr<platform::HttpClient>(*platform::CurlHttpClient::create()));
        model = scratch.path() / "cache" / "Zorvane" / "models" / "Qwen3-ASR-1.7B-8bit";
        endpoint = server ? server->endpoint() : "";
        manager.emplace(model, [this](std::string_view name) -> std::optional<std::string> {
            if (name == "HF_ENDPOINT")
                return endpoint;
            if (name == "ZORVANE_MODEL_REPOSITORY")
                return "zorvane/qwen3-asr";
            return std::nullopt;
        });
    }

    test_support::ScratchDirectory scratch { test_support::memory_backed_base() };
    std::filesystem::path files;
    std::unique_ptr<test_support::HubServer> server;
    platform::FakeShell shell;
    std::filesystem::path model;
    std::string endpoint;
    std::optional<desktop::ModelDownloadManager> manager;
};

TEST(ModelHubLarge, TheManagerDownloadsAndInstallsTheModel)
{
    LargeSetup setup;
    ASSERT_FALSE(setup.scratch.path().empty());
    ASSERT_NE(setup.server, nullptr);
    auto& files = setup.files;
    auto& server = setup.server;
    auto& shell = setup.shell;
    auto const& model = setup.model;
    auto& manager = *setup.manager;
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

// The hub announces 2,100,000,000 bytes of weights; an answer that ends at
// 2,050,000,000 (closed without a length, or with a short Content-Length)
// is well above the validation's floor, yet the model is installed only
// once the rest has been fetched.
TEST(ModelHubLarge, WeightsThatArriveShortAreCompletedBeforeTheModelIsInstalled)
{
    struct Case {
        char const* what;
        std::string rule;
    };
    Case const cases[] = {
        { "no length, closed early", R"({"no_length": true, "drop_after": )" + std::to_string(kShortBytes) + R"(, "times": 1})" },
        { "a short Content-Length", R"({"announce_length": )" + std::to_string(kShortBytes) + R"(, "times": 1})" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        LargeSetup setup;
        ASSERT_FALSE(setup.scratch.path().empty());
        ASSERT_NE(setup.server, nullptr);
        setup.server->set_scenario(R"({"files": {"weights.safetensors": )" + c.rule + "}}");
        ASSERT_TRUE(setup.manager->start(setup.shell).has_value());
        setup.shell.task_runtime().wait_for_tasks_for_testing();

        auto const status = setup.manager->status();
        EXPECT_EQ(status.phase, desktop::ModelDownloadPhase::Ready) << status.message;
        std::error_code error;
        EXPECT_EQ(std::filesystem::file_size(setup.model / "weights.safetensors", error), kWeightsBytes);
        auto const weights = setup.server->requests_for("weights.safetensors");
        ASSERT_EQ(weights.size(), 2u);
        EXPECT_FALSE(weights[0].range.has_value());
        EXPECT_EQ(weights[1].range, "bytes=" + std::to_string(kShortBytes) + "-");
    }
}

// Weights the hub names neither by size nor by SHA-256, sent without a
// Content-Length and closed at 2,050,000,000 of 2,100,000,000 bytes: well
// above the validation's floor, yet nothing says they are whole, so the
// download fails and keeps them; the next start's range answer names the
// whole length and the rest is fetched before the model is installed.
TEST(ModelHubLarge, WeightsOfASizeNobodyAnnouncedAreKeptAndNotInstalled)
{
    LargeSetup setup;
    ASSERT_FALSE(setup.scratch.path().empty());
    ASSERT_NE(setup.server, nullptr);
    setup.server->set_scenario(R"({"files": {"weights.safetensors": {"lfs": false, "no_length": true, "drop_after": )" + std::to_string(kShortBytes) + "}}}");
    ASSERT_TRUE(setup.manager->start(setup.shell).has_value());
    setup.shell.task_runtime().wait_for_tasks_for_testing();

    auto const failed = setup.manager->status();
    EXPECT_EQ(failed.phase, desktop::ModelDownloadPhase::Failed) << failed.message;
    EXPECT_EQ(failed.message, "模型下载没有完成：weights.safetensors: the hub announced no size for it, so the " + std::to_string(kShortBytes)
            + " bytes received are kept for the next download");
    EXPECT_FALSE(std::filesystem::exists(setup.model));
    auto const staging = setup.model.parent_path() / "Qwen3-ASR-1.7B-8bit.download";
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(staging / "weights.safetensors.incomplete", error), kShortBytes);

    setup.server->set_scenario(R"({"files": {"weights.safetensors": {"lfs": false}}})");
    ASSERT_TRUE(setup.manager->start(setup.shell).has_value());
    setup.shell.task_runtime().wait_for_tasks_for_testing();
    auto const ready = setup.manager->status();
    EXPECT_EQ(ready.phase, desktop::ModelDownloadPhase::Ready) << ready.message;
    EXPECT_EQ(std::filesystem::file_size(setup.model / "weights.safetensors", error), kWeightsBytes);
    auto const weights = setup.server->requests_for("weights.safetensors");
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_EQ(weights[1].range, "bytes=" + std::to_string(kShortBytes) + "-");
}

}
