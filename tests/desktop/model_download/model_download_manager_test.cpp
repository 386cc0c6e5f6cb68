// ModelDownloadManager with the download task running against a fake HTTP
// client: construction, start, cancel and resume, failures and their
// sentences, refresh, the generations that drop late results, and the
// fixed texts of a poisoned lock.
#include "desktop/model_download/download_task.h"
#include "desktop/model_download/model_download_manager.h"
#include "desktop/model_download/model_validation.h"
#include "model_fixture.h"
#include "platform/fake/fake_shell.h"
#include "support/fake_http_client.h"
#include "support/scratch_directory.h"
#include "support/wait_until.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using desktop::ModelDownloadPhase;
using testing::HasSubstr;
using testing::Not;

constexpr char const* kEvent = "zorvane://model-download";

class ManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_http = std::make_shared<test_support::FakeHttpClient>();
        m_shell.managed_state().manage<platform::HttpClient>(m_http);
        fs::create_directories(m_models);
        // The hub serves the five small files of a valid model; the weights
        // are put in the staging directory beforehand, sparse, so a whole
        // download costs no gigabytes.
        test_support::ScratchDirectory source;
        model_test::write_model(source.path(), 1);
        for (auto name : desktop::kModelFiles) {
            if (name != desktop::kWeightsFile)
                m_http->set_file(std::string(name), { .body = *test_support::read_file(source.path() / name) });
        }
    }

    void stage_weights(std::uint64_t size = desktop::kMinimumWeightsBytes)
    {
        fs::create_directories(m_staging);
        model_test::write_sparse(m_staging / "weights.safetensors", size);
    }

    desktop::ModelDownloadManager& manager()
    {
        if (!m_manager)
            m_manager.emplace(m_model, [this](std::string_view name) -> std::optional<std::string> {
                auto it = m_environment.find(std::string(name));
                return it == m_environment.end() ? std::nullopt : std::optional(it->second);
            });
        return *m_manager;
    }

    desktop::ModelDownloadStatus finished()
    {
        m_shell.task_runtime().wait_for_tasks_for_testing();
        return manager().status();
    }

    std::vector<std::string> emitted_phases() const
    {
        std::vector<std::string> phases;
        for (auto const& event : m_shell.events_named(kEvent))
            phases.push_back(event.payload["phase"].get<std::string>());
        return phases;
    }

    // The first task's other transfers must all have begun before a cancel,
    // or one that was about to begin could be counted as the next task's.
    bool all_small_files_asked_for()
    {
        return test_support::wait_until([&] { return m_http->requests().size() == desktop::kModelFiles.size() - 1; });
    }

    std::uint64_t generation() { return (**manager().inner()->lock()).generation; }

    test_support::ScratchDirectory m_scratch;
    fs::path m_models { m_scratch.path() / "cache" / "Zorvane" / "models" };
    fs::path m_model { m_models / "Qwen3-ASR-1.7B-8bit" };
    fs::path m_staging { m_models / "Qwen3-ASR-1.7B-8bit.download" };
    std::map<std::string, std::string> m_environment {
        { "HF_ENDPOINT", "http://127.0.0.1:9" },
        { "ZORVANE_MODEL_REPOSITORY", "zorvane/qwen3-asr" },
        { "ZORVANE_MODEL_REVISION", "0123456789abcdef0123456789abcdef01234567" },
    };
    platform::FakeShell m_shell;
    std::shared_ptr<test_support::FakeHttpClient> m_http;
    std::optional<desktop::ModelDownloadManager> m_manager;
};

TEST_F(ManagerTest, ConstructionReportsAnInstalledModel)
{
    model_test::write_model(m_model, 2'600'000'000);
    auto status = manager().status();
    EXPECT_EQ(status.phase, ModelDownloadPhase::Ready);
    EXPECT_TRUE(status.installed);
    EXPECT_TRUE(status.supported);
    EXPECT_EQ(status.downloadedBytes, 2'600'000'000 + model_test::small_files_bytes());
    EXPECT_EQ(status.totalBytes, status.downloadedBytes);
    EXPECT_EQ(status.message, "本地识别模型已经安装。");
    EXPECT_EQ(status.modelPath, m_model.string());
    EXPECT_EQ(generation(), 0u);
}

TEST_F(ManagerTest, ConstructionReportsAMissingModel)
{
    auto status = manager().status();
    EXPECT_EQ(status, (desktop::ModelDownloadStatus {
                          .message = "首次使用前需要下载一次本地识别模型。",
                          .modelPath = m_model.string(),
                      }));
    EXPECT_TRUE(status.to_json_value()["bytesPerSecond"].is_null());
}

TEST_F(ManagerTest, StartOnAValidModelAnswersReadyWithoutATask)
{
    manager();
    model_test::write_model(m_model);
    auto status = manager().start(m_shell);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->phase, ModelDownloadPhase::Ready);
    EXPECT_TRUE(status->installed);
    EXPECT_EQ(status->message, "本地识别模型已经安装。");
    EXPECT_TRUE(m_shell.emitted_events().empty());
    EXPECT_EQ(m_shell.task_runtime().blocking_count(), 0u);
}

TEST_F(ManagerTest, ADownloadRunsOnTheTaskRuntimeAndInstallsTheModel)
{
    stage_weights();
    auto started = manager().start(m_shell);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->phase, ModelDownloadPhase::Downloading);
    EXPECT_EQ(started->message, "正在连接模型下载服务…");
    EXPECT_EQ(m_shell.task_runtime().blocking_count(), 1u);

    auto status = finished();
    EXPECT_EQ(status.phase, ModelDownloadPhase::Ready) << status.message;
    EXPECT_TRUE(status.installed);
    EXPECT_EQ(status.message, "模型安装完成，可以开始本地听写。");
    EXPECT_EQ(status.downloadedBytes, desktop::kMinimumWeightsBytes + model_test::small_files_bytes());
    EXPECT_TRUE(desktop::validate_model_directory(m_model).has_value());
    EXPECT_FALSE(fs::exists(m_staging));

    auto requests = m_http->requests();
    ASSERT_EQ(requests.size(), 5u) << "the weights were in place already";
    for (auto const& request : requests)
        EXPECT_THAT(request.url, testing::StartsWith("http://127.0.0.1:9/zorvane/qwen3-asr/resolve/0123456789abcdef0123456789abcdef01234567/"));

    auto phases = emitted_phases();
    ASSERT_GE(phases.size(), 4u);
    EXPECT_EQ(phases.front(), "downloading");
    EXPECT_EQ(phases.back(), "ready");
    EXPECT_NE(std::ranges::find(phases, "verifying"), phases.end());
    auto const messages = m_shell.events_named(kEvent);
    EXPECT_EQ(messages.front().payload["message"], "正在连接模型下载服务…");
    EXPECT_EQ(messages[1].payload["message"], "正在下载本地识别模型…");
}

TEST_F(ManagerTest, ASecondStartWhileRunningChangesNothing)
{
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    auto first = manager().start(m_shell);
    m_shell.clear_events();
    auto second = manager().start(m_shell);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(m_shell.task_runtime().blocking_count(), 1u);
    EXPECT_TRUE(m_shell.emitted_events().empty());
    EXPECT_EQ(generation(), 1u);
}

TEST_F(ManagerTest, CancelWithNothingRunningChangesNothing)
{
    auto before = manager().status();
    auto cancelled = manager().cancel(m_shell);
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(*cancelled, before);
    EXPECT_TRUE(m_shell.emitted_events().empty());
    EXPECT_EQ(generation(), 0u);
}

TEST_F(ManagerTest, CancelMidTransferKeepsThePartialFileAndTheNextStartResumes)
{
    stage_weights();
    m_http->set_file("vocab.json", { .body = std::string(5000, 'v'), .hold = true });
    ASSERT_TRUE(manager().start(m_shell).has_value());
    ASSERT_TRUE(m_http->wait_for_held(1));
    ASSERT_TRUE(all_small_files_asked_for());

    auto cancelled = manager().cancel(m_shell);
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(cancelled->phase, ModelDownloadPhase::Cancelled);
    EXPECT_FALSE(cancelled->installed);
    EXPECT_FALSE(cancelled->bytesPerSecond.has_value());
    EXPECT_EQ(cancelled->message, "下载已暂停；再次点击下载时会继续准备模型。");
    EXPECT_EQ(generation(), 2u);

    // The aborted task's late result changes nothing.
    auto after = finished();
    EXPECT_EQ(after, *cancelled);
    EXPECT_EQ(emitted_phases().back(), "cancelled");
    EXPECT_EQ(fs::file_size(m_staging / "vocab.json.incomplete"), 1u);

    m_http->set_file("vocab.json", { .body = std::string(5000, 'v') });
    auto restarted = manager().start(m_shell);
    ASSERT_TRUE(restarted.has_value());
    EXPECT_EQ(restarted->message, "正在连接模型下载服务…");
    EXPECT_EQ(restarted->totalBytes, 2'505'000'000u);
    EXPECT_EQ(restarted->downloadedBytes, 0u);
    EXPECT_EQ(generation(), 3u);
    EXPECT_EQ(finished().phase, ModelDownloadPhase::Ready);
    auto const requests = m_http->requests();
    ASSERT_EQ(requests.size(), 6u) << "only vocab.json was left to fetch";
    EXPECT_THAT(requests.back().url, testing::EndsWith("/vocab.json"));
    EXPECT_EQ(requests.back().range_start, 1u) << "vocab.json resumed from its partial file";
    EXPECT_EQ(test_support::read_file(m_model / "vocab.json"), std::string(5000, 'v'));
}

TEST_F(ManagerTest, AStartRightAfterACancelWaitsForTheCancelledTransfers)
{
    stage_weights();
    m_http->set_file("vocab.json", { .body = std::string(5000, 'v'), .hold = true, .slow_to_stop = true });
    ASSERT_TRUE(manager().start(m_shell).has_value());
    ASSERT_TRUE(m_http->wait_for_held(1));
    ASSERT_TRUE(all_small_files_asked_for());
    ASSERT_TRUE(manager().cancel(m_shell).has_value());

    m_http->set_file("vocab.json", { .body = std::string(5000, 'v') });
    ASSERT_TRUE(manager().start(m_shell).has_value());
    auto const before = m_http->requests().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_http->requests().size(), before) << "the new task must not touch the staging directory while the old one writes there";

    m_http->release_held();
    auto status = finished();
    EXPECT_EQ(status.phase, ModelDownloadPhase::Ready) << status.message;
    EXPECT_EQ(test_support::read_file(m_model / "vocab.json"), std::string(5000, 'v'));
}

TEST_F(ManagerTest, ALateFinishOfAnOlderGenerationIsDropped)
{
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    ASSERT_TRUE(manager().start(m_shell).has_value());
    ASSERT_TRUE(manager().cancel(m_shell).has_value());
    ASSERT_TRUE(manager().start(m_shell).has_value());
    m_shell.clear_events();
    auto const before = manager().status();
    desktop::finish_download(m_shell, manager().inner(), 1, 123u);
    desktop::finish_download(m_shell, manager().inner(), 2, std::unexpected(std::string("old")));
    EXPECT_EQ(manager().status(), before);
    EXPECT_TRUE(m_shell.emitted_events().empty());
    desktop::finish_download(m_shell, manager().inner(), 3, std::unexpected(std::string("模型下载没有完成：x")));
    EXPECT_EQ(manager().status().phase, ModelDownloadPhase::Failed);
    EXPECT_EQ(m_shell.events_named(kEvent).size(), 1u);
}

// What a failure case may change before the download starts.
struct Arrangement {
    test_support::FakeHttpClient& http;
    std::map<std::string, std::string>& environment;
    fs::path model;
    fs::path staging;
};

struct FailureCase {
    char const* name;
    std::function<void(Arrangement&)> arrange;
    std::string message;
};

class ManagerFailures : public ManagerTest, public testing::WithParamInterface<FailureCase> { };

TEST_P(ManagerFailures, EndFailedWithTheUsersSentence)
{
    stage_weights();
    Arrangement setup { *m_http, m_environment, m_model, m_staging };
    GetParam().arrange(setup);
    ASSERT_TRUE(manager().start(m_shell).has_value());
    auto status = finished();
    EXPECT_EQ(status.phase, ModelDownloadPhase::Failed);
    EXPECT_FALSE(status.installed);
    EXPECT_FALSE(status.bytesPerSecond.has_value());
    EXPECT_FALSE(status.currentFile.has_value());
    EXPECT_EQ(status.message, GetParam().message);
    EXPECT_EQ(emitted_phases().back(), "failed");

    // A new start begins afresh.
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    auto again = manager().start(m_shell);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->phase, ModelDownloadPhase::Downloading);
    EXPECT_EQ(again->message, "正在连接模型下载服务…");
    EXPECT_EQ(again->totalBytes, 2'505'000'000u);
    EXPECT_EQ(generation(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManagerFailures,
    testing::Values(
        FailureCase { "RateLimited", [](Arrangement& t) { t.http.set_file("config.json", { .status = 429 }); }, "下载服务暂时繁忙，请稍后重试。" },
        FailureCase { "NotFound", [](Arrangement& t) { t.http.set_file("merges.txt", { .status = 404 }); }, "模型下载没有完成：merges.txt: HTTP 404 for merges.txt" },
        FailureCase { "RepositoryWithoutSlash", [](Arrangement& t) { t.environment["ZORVANE_MODEL_REPOSITORY"] = "qwen3-asr"; }, "模型下载源配置无效。" },
        FailureCase { "RevisionStepsUp", [](Arrangement& t) { t.environment["ZORVANE_MODEL_REVISION"] = ".."; }, "模型下载源配置无效。" },
        FailureCase { "PlainHttpEndpoint", [](Arrangement& t) { t.environment["HF_ENDPOINT"] = "http://hub.example"; },
            "模型下载没有完成：model hub endpoint http://hub.example is neither https nor http on this machine's loopback" },
        FailureCase { "PlainHttpEndpointWithCredentials", [](Arrangement& t) { t.environment["HF_ENDPOINT"] = "http://user:s3cret@hub.example/"; },
            "模型下载没有完成：model hub endpoint http://hub.example is neither https nor http on this machine's loopback" },
        FailureCase { "IncompleteModelDirectory", [](Arrangement& t) { fs::create_directories(t.model); }, "模型目录已经存在但文件不完整。请先移走该目录后重试。" },
        FailureCase { "TruncatedWeights", [](Arrangement& t) { fs::resize_file(t.staging / "weights.safetensors", 1000); }, "模型权重文件不完整。" }),
    [](auto const& info) { return std::string(info.param.name); });

// The sentence the user reads says only what kind of failure it was; the
// diagnostic output names the answer or the limit, so that a run that
// failed can tell which it was. A cancel is no failure.
TEST_F(ManagerTest, AFailedTransferNamesItsCauseOnTheDiagnosticOutput)
{
    stage_weights();
    m_http->set_file("vocab.json", { .body = std::string(5000, 'v'), .hold = true });
    testing::internal::CaptureStderr();
    ASSERT_TRUE(manager().start(m_shell).has_value());
    ASSERT_TRUE(m_http->wait_for_held(1));
    ASSERT_TRUE(all_small_files_asked_for());
    ASSERT_TRUE(manager().cancel(m_shell).has_value());
    EXPECT_EQ(finished().phase, ModelDownloadPhase::Cancelled);
    auto const after_cancel = testing::internal::GetCapturedStderr();
    EXPECT_THAT(after_cancel, Not(HasSubstr("model download failed"))) << after_cancel;

    m_http->set_file("vocab.json", { .status = 429 });
    testing::internal::CaptureStderr();
    ASSERT_TRUE(manager().start(m_shell).has_value());
    auto status = finished();
    auto const after_failure = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.message, "下载服务暂时繁忙，请稍后重试。");
    EXPECT_THAT(after_failure, HasSubstr("zorvane: the model download failed: vocab.json: HTTP 429")) << after_failure;
}

TEST_F(ManagerTest, AConfigThatIsNotJsonFailsTheCheckAndInstallsNothing)
{
    stage_weights();
    m_http->set_file("config.json", { .body = "\xff\xfe not json" });
    ASSERT_TRUE(manager().start(m_shell).has_value());
    auto status = finished();
    EXPECT_EQ(status.phase, ModelDownloadPhase::Failed);
    EXPECT_EQ(status.message, (m_staging / "config.json").string() + " 不是有效的模型配置：stream did not contain valid UTF-8");
    EXPECT_FALSE(fs::exists(m_model));
}

TEST_F(ManagerTest, AnExistingIncompleteModelDirectoryIsLeftUntouched)
{
    fs::create_directories(m_model);
    test_support::write_file(m_model / "keep.txt", "mine");
    ASSERT_TRUE(manager().start(m_shell).has_value());
    EXPECT_EQ(finished().message, "模型目录已经存在但文件不完整。请先移走该目录后重试。");
    EXPECT_EQ(test_support::read_file(m_model / "keep.txt"), "mine");
    EXPECT_TRUE(m_http->requests().empty());
}

// Links at the staging and model paths are found before the first byte is
// fetched: nothing is written where a link leads, no link is renamed into
// place, and a link at the model path that leads nowhere is not found
// only after the whole download.
TEST_F(ManagerTest, LinksAtTheStagingAndModelPathsAreRefusedBeforeAnythingIsFetched)
{
    struct Case {
        char const* what;
        std::function<void(fs::path const& elsewhere)> arrange;
        std::string message;
    };
    auto const staging_link = "临时下载目录 " + m_staging.string() + " 是符号链接。请先移走该链接后重试。";
    Case const cases[] = {
        { "a staging link to an empty directory", [&](fs::path const& elsewhere) { fs::create_symlink(elsewhere, m_staging); }, staging_link },
        { "a staging link to a complete model",
            [&](fs::path const& elsewhere) {
                model_test::write_model(elsewhere);
                fs::create_symlink(elsewhere, m_staging);
            },
            staging_link },
        { "a staging link that leads nowhere", [&](fs::path const& elsewhere) { fs::create_symlink(elsewhere / "gone", m_staging); }, staging_link },
        { "a model link that leads nowhere", [&](fs::path const& elsewhere) { fs::create_symlink(elsewhere / "gone", m_model); },
            "模型目录是无法打开的符号链接。请先移走该链接后重试。" },
        { "a model link in a loop",
            [&](fs::path const& elsewhere) {
                fs::create_symlink(m_model, elsewhere / "loop");
                fs::create_symlink(elsewhere / "loop", m_model);
            },
            "模型目录是无法打开的符号链接。请先移走该链接后重试。" },
        { "a model link to an empty directory", [&](fs::path const& elsewhere) { fs::create_symlink(elsewhere, m_model); },
            "模型目录已经存在但文件不完整。请先移走该目录后重试。" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ScratchDirectory elsewhere;
        c.arrange(elsewhere.path());
        auto const linked_before = model_test::tree_listing(elsewhere.path());
        m_manager.reset();
        m_shell.clear_events();
        auto const asked_before = m_http->requests().size();
        ASSERT_TRUE(manager().start(m_shell).has_value());
        auto const status = finished();
        EXPECT_EQ(status.phase, ModelDownloadPhase::Failed);
        EXPECT_EQ(status.message, c.message);
        EXPECT_EQ(m_http->requests().size(), asked_before) << "nothing is fetched";
        EXPECT_EQ(model_test::tree_listing(elsewhere.path()), linked_before) << "nothing is written where a link leads";
        std::error_code error;
        EXPECT_FALSE(fs::is_directory(fs::symlink_status(m_model, error))) << "no link or directory was moved into place";
        fs::remove_all(m_staging);
        fs::remove(m_model, error);
    }
}

TEST_F(ManagerTest, ACompleteStagingDirectoryIsInstalledWithoutTheHub)
{
    model_test::write_model(m_staging);
    m_environment["HF_ENDPOINT"] = "http://hub.example";
    ASSERT_TRUE(manager().start(m_shell).has_value());
    auto status = finished();
    EXPECT_EQ(status.phase, ModelDownloadPhase::Ready);
    EXPECT_TRUE(m_http->requests().empty());
    EXPECT_TRUE(desktop::validate_model_directory(m_model).has_value());
}

TEST_F(ManagerTest, WithoutAnHttpClientTheDownloadFails)
{
    platform::FakeShell bare;
    stage_weights();
    ASSERT_TRUE(manager().start(bare).has_value());
    bare.task_runtime().wait_for_tasks_for_testing();
    EXPECT_EQ(manager().status().message, "模型下载没有完成：no HTTP client is available for the model hub");
}

TEST_F(ManagerTest, AModelDirectoryWithoutAParentIsRefused)
{
    m_manager.emplace(fs::path("model-here"));
    ASSERT_TRUE(manager().start(m_shell).has_value());
    EXPECT_EQ(finished().message, "模型安装目录无效。");
}

TEST_F(ManagerTest, ATaskThatCannotStartEndsFailed)
{
    m_shell.task_runtime().fail_spawns_for_testing(true);
    auto status = manager().start(m_shell);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->phase, ModelDownloadPhase::Failed);
    EXPECT_THAT(status->message, testing::StartsWith("模型下载没有完成："));
    EXPECT_EQ(emitted_phases(), (std::vector<std::string> { "downloading", "failed" }));
}

TEST_F(ManagerTest, RefreshNeverTouchesARunningDownload)
{
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    auto started = manager().start(m_shell);
    model_test::write_model(m_model);
    EXPECT_EQ(manager().refresh(), *started);
}

TEST_F(ManagerTest, RefreshFollowsTheModelDirectory)
{
    model_test::write_model(m_model);
    manager();
    fs::remove_all(m_model);
    auto missing = manager().refresh();
    EXPECT_EQ(missing.phase, ModelDownloadPhase::NotInstalled);
    EXPECT_FALSE(missing.installed);
    EXPECT_EQ(missing.downloadedBytes, 0u);
    EXPECT_EQ(missing.message, "没有找到完整的本地识别模型。");

    // Not installed stays with its own sentence.
    EXPECT_EQ(manager().refresh().message, "没有找到完整的本地识别模型。");

    model_test::write_model(m_model, 2'600'000'000);
    auto back = manager().refresh();
    EXPECT_EQ(back.phase, ModelDownloadPhase::Ready);
    EXPECT_TRUE(back.installed);
    EXPECT_EQ(back.downloadedBytes, 2'600'000'000 + model_test::small_files_bytes());
    EXPECT_EQ(back.totalBytes, back.downloadedBytes);
    EXPECT_EQ(back.message, "本地识别模型已经安装。");
    EXPECT_TRUE(m_shell.emitted_events().empty()) << "refresh emits nothing";
}

TEST_F(ManagerTest, RefreshKeepsACancelledOrFailedPhase)
{
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    ASSERT_TRUE(manager().start(m_shell).has_value());
    ASSERT_TRUE(manager().cancel(m_shell).has_value());
    auto status = manager().refresh();
    EXPECT_EQ(status.phase, ModelDownloadPhase::Cancelled);
    EXPECT_EQ(status.message, "下载已暂停；再次点击下载时会继续准备模型。");
}

TEST_F(ManagerTest, APoisonedStateAnswersTheFixedTexts)
{
    manager().inner()->poison_for_testing();
    auto const unavailable = desktop::unavailable_status(m_model);
    EXPECT_EQ(unavailable.phase, ModelDownloadPhase::Failed);
    EXPECT_EQ(unavailable.message, "无法读取模型下载状态。");
    EXPECT_EQ(unavailable.totalBytes, 2'505'000'000u);
    EXPECT_EQ(unavailable.modelPath, m_model.string());
    EXPECT_EQ(manager().status(), unavailable);
    EXPECT_EQ(manager().refresh(), unavailable);
    EXPECT_EQ(manager().start(m_shell).error(), "无法读取模型下载状态。");
    EXPECT_EQ(manager().cancel(m_shell).error(), "无法取消模型下载。");
    desktop::finish_download(m_shell, manager().inner(), 0, 1u);
    EXPECT_TRUE(m_shell.emitted_events().empty());
}

TEST_F(ManagerTest, AnUnsupportedMachineIsRefused)
{
    (*manager().inner()->lock())->supported = false;
    EXPECT_EQ(manager().start(m_shell).error(), "当前模型包仅支持 Apple 芯片 Mac。");
}

}
