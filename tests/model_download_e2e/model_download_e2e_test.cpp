// The model download of the application as `main` starts it, with its data,
// cache and temporary files in scratch directories (in memory: the model
// weighs 2 GB), HF_ENDPOINT naming a loopback hub (hub_server.py) that
// serves a repository of the six model files with sparse weights, and the
// stand-in worker. A driver thread acts as the user in the transcription
// tab, which the page opens by itself while no model is installed: it
// clicks the download button, watches the tab report the progress while
// the hub holds the weights half sent, lets the transfer go on, sees the
// model installed and clicks the load button. It reads the outcome where
// the user would find it (the page), and in the cache directory, the hub's
// request log and the worker's.
#include <gtest/gtest.h>

#include "desktop/config/model_path.h"
#include "desktop/model_download/model_download_status.h"
#include "desktop/model_download/model_files.h"
#include "desktop/model_download/model_validation.h"
#include "support/in_process_app.h"
#include "support/file_contents.h"
#include "support/hub_server.h"
#include "support/model_directory.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"
#include "support/standin_worker.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace {

using nlohmann::json;

constexpr char const* kRepository = "zorvane-test/qwen3-asr-8bit";
constexpr char const* kRevision = "4f1c2b7e9a0d3c5b6e8f1a2d4c6b8e0f2a4c6e8b";
// Where the hub stops sending the weights until the test has looked, and
// the share of the expected model size the tab shows for it (the small
// files add less than a per cent).
constexpr std::uint64_t kHeldAfterBytes = 1'000'000'000;
constexpr int kHeldPercent = int(kHeldAfterBytes * 100 / desktop::kModelTotalBytesFloor);

// Every "zorvane://model-download" the page receives, kept in the page as
// the tab receives them.
constexpr char const* kRecordDownloadEvents = R"JS(
if (!window.__downloadEvents) {
  window.__downloadEvents = [];
  await window.__ZORVANE__.listen("zorvane://model-download", (event) => window.__downloadEvents.push(event.payload));
}
)JS";

// What the transcription tab shows of the model: the state line, the
// message under it, the progress row and bar, the action button; and the
// window's notice.
constexpr char const* kReadModelCard = R"JS(
const text = (selector) => document.querySelector(selector)?.textContent ?? null;
const bar = document.querySelector('[role="progressbar"][aria-label="模型下载进度"]');
return {
  state: text(".install__state"),
  message: text(".install__message"),
  row: [...document.querySelectorAll(".install__row span")].map((span) => span.textContent),
  progress: bar ? Number(bar.getAttribute("aria-valuenow")) : null,
  action: text(".model-card__actions button"),
  notice: text(".window__notice"),
};
)JS";

struct ModelCard {
    std::string state;
    std::string message;
    std::vector<std::string> row;
    std::optional<int> progress;
    std::string action;
    std::string notice;
};

ModelCard read_model_card(test_support::PageDriver& page)
{
    auto shown = page.ask(kReadModelCard);
    if (!shown)
        return {};
    auto text = [&](char const* key) { return (*shown)[key].is_string() ? (*shown)[key].get<std::string>() : std::string(); };
    ModelCard card { .state = text("state"), .message = text("message"), .action = text("action"), .notice = text("notice") };
    for (auto const& span : (*shown)["row"])
        card.row.push_back(span.get<std::string>());
    if ((*shown)["progress"].is_number())
        card.progress = (*shown)["progress"].get<int>();
    return card;
}

std::string describe(ModelCard const& card)
{
    std::string row;
    for (auto const& part : card.row)
        row += " [" + part + "]";
    return "state \"" + card.state + "\", message \"" + card.message + "\", row" + row + ", progress "
        + (card.progress ? std::to_string(*card.progress) : "none") + ", action \"" + card.action + "\", notice \"" + card.notice + "\"";
}

// Waits until the card shows what `done` looks for; the last card seen.
std::pair<bool, ModelCard> wait_for_card(test_support::PageDriver& page, std::function<bool(ModelCard const&)> const& done)
{
    ModelCard card;
    bool const held = test_support::wait_until([&] {
        card = read_model_card(page);
        return done(card);
    });
    return { held, card };
}

// The per cent of a "下载中 N%" state line.
std::optional<int> downloading_percent(std::string const& state)
{
    std::smatch match;
    if (!std::regex_match(state, match, std::regex("下载中 ([0-9]+)%")))
        return std::nullopt;
    return std::stoi(match[1]);
}

struct Setup {
    test_support::HubServer const& hub;
    test_support::StandinWorker const& worker;
    std::filesystem::path models;
    std::filesystem::path release;
};

void download_and_load(test_support::PageDriver& page, Setup const& setup)
{
    auto const model = setup.models / desktop::kModelDirectoryName;
    auto const staging = setup.models / std::string(desktop::kStagingDirectoryName);

    // Without a model the page opens the transcription tab, which follows
    // the download events once it has asked for the model's status.
    ASSERT_TRUE(page.wait_for_listener("zorvane://model-download")) << "the transcription tab never listened for the download";
    page.run(kRecordDownloadEvents);
    auto [waiting, before] = wait_for_card(page, [](ModelCard const& card) { return card.state == "等待下载"; });
    ASSERT_TRUE(waiting) << describe(before);

    // The download, held by the hub after the first part of the weights:
    // the tab comes to show how far it got, the bar agrees, the weights are
    // named, and the files go to the staging directory only.
    page.click("下载并安装");
    auto [held, halfway] = wait_for_card(page, [](ModelCard const& card) {
        return downloading_percent(card.state) == kHeldPercent && card.progress == kHeldPercent && !card.row.empty() && card.row.front() == "模型权重";
    });
    EXPECT_TRUE(held) << "the tab never showed the download under way: " << describe(halfway);
    EXPECT_EQ(halfway.action, "暂停下载");
    ASSERT_EQ(halfway.row.size(), 2u);
    EXPECT_NE(halfway.row[1].find(" / "), std::string::npos) << halfway.row[1];
    EXPECT_TRUE(std::filesystem::exists(staging / "weights.safetensors.incomplete"));
    EXPECT_FALSE(std::filesystem::exists(model)) << "nothing is installed before it is checked";

    // The rest of the weights: checked, installed, reported.
    test_support::write_file(setup.release, "");
    auto [installed, done] = wait_for_card(page, [](ModelCard const& card) { return card.state == "已安装"; });
    ASSERT_TRUE(installed) << describe(done);
    EXPECT_EQ(done.message, "模型安装完成，可以开始本地听写。");
    EXPECT_EQ(done.action, "立即载入模型");

    EXPECT_TRUE(desktop::validate_model_directory(model).has_value()) << desktop::validate_model_directory(model).error();
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(model / "weights.safetensors", error), test_support::kSparseWeightsBytes);
    EXPECT_FALSE(std::filesystem::exists(staging)) << "the staging directory became the model directory";

    // One request per file, at the configured repository and revision.
    std::vector<std::string> asked;
    for (auto const& request : setup.hub.requests())
        asked.push_back(request.path);
    std::vector<std::string> expected;
    for (auto file : desktop::kModelFiles)
        expected.push_back(std::string("/") + kRepository + "/resolve/" + kRevision + "/" + std::string(file));
    std::ranges::sort(asked);
    std::ranges::sort(expected);
    EXPECT_EQ(asked, expected);

    // The events the page received: downloading with growing byte counts,
    // one of them in the middle, then verifying, then ready.
    auto events = page.ask("return window.__downloadEvents;");
    ASSERT_TRUE(events) << events.error();
    std::vector<std::string> phases;
    std::uint64_t last_bytes = 0;
    bool midway = false;
    for (auto const& event : *events) {
        auto const phase = event.value("phase", "");
        if (phases.empty() || phases.back() != phase)
            phases.push_back(phase);
        if (phase != "downloading")
            continue;
        auto const bytes = event.value("downloadedBytes", std::uint64_t { 0 });
        EXPECT_GE(bytes, last_bytes) << "the byte count went back";
        last_bytes = bytes;
        midway = midway || (bytes >= kHeldAfterBytes && bytes < event.value("totalBytes", std::uint64_t { 0 }));
    }
    EXPECT_EQ(phases, (std::vector<std::string> { "downloading", "verifying", "ready" })) << events->dump();
    EXPECT_TRUE(midway) << "no event told of the weights half sent";
    ASSERT_FALSE(events->empty());
    EXPECT_EQ(events->back().value("installed", false), true);

    // Loading: the stand-in's "mlx" engine, over the installed directory.
    page.click("立即载入模型");
    auto [loaded, in_use] = wait_for_card(page, [](ModelCard const& card) { return card.state == "正在使用"; });
    ASSERT_TRUE(loaded) << describe(in_use);
    EXPECT_EQ(in_use.action, "模型已载入");
    EXPECT_TRUE(wait_for_card(page, [](ModelCard const& card) { return card.notice == "本地识别模型已载入，可以开始听写。"; }).first);

    auto status = page.ask(R"JS(return await window.__ZORVANE__.invoke("get_status", {});)JS");
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->value("modelLoaded", false), true) << status->dump();
    EXPECT_EQ(status->value("engine", ""), "mlx");
    EXPECT_EQ(status->value("sessionState", ""), "ready");
    EXPECT_EQ(status->value("modelAvailable", false), true);

    auto const loads = std::ranges::count_if(setup.worker.requests(), [](json const& request) {
        return request.value("method", "") == "load" && request["params"].value("engine", "") == "mlx";
    });
    EXPECT_EQ(loads, 1) << "the worker's requests: " << testing::PrintToString(setup.worker.methods());
}

TEST(ModelDownloadEndToEnd, TheTranscriptionTabDownloadsInstallsAndLoadsTheModel)
{
    test_support::ScratchHome home(test_support::memory_backed_base());
    ASSERT_FALSE(home.path().empty());
    // Its scratch goes under the home's temporary directory.
    test_support::StandinWorker worker;

    auto const hub_dir = home.path() / "hub";
    test_support::write_model_directory(hub_dir / "repository");
    auto hub = test_support::HubServer::start(hub_dir / "repository", hub_dir);
    ASSERT_NE(hub, nullptr);
    auto const release = hub_dir / "release";
    hub->set_scenario(json { { "files", { { "weights.safetensors", { { "hold_after", kHeldAfterBytes }, { "release", release.string() } } } } } }.dump());

    ::setenv("HF_ENDPOINT", hub->endpoint().c_str(), 1);
    ::setenv("ZORVANE_MODEL_REPOSITORY", kRepository, 1);
    ::setenv("ZORVANE_MODEL_REVISION", kRevision, 1);
    ::unsetenv("ZORVANE_MODEL_PATH");

    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        download_and_load(page, { .hub = *hub, .worker = worker, .models = home.cache_dir() / "Zorvane" / "models", .release = release });
        // However the driver ended, the hub lets the transfer go, so the
        // download task does not outlive the run waiting on it.
        test_support::write_file(release, "");
    });
    EXPECT_EQ(status, 0);
}

}
