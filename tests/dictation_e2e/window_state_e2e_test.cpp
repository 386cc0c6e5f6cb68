// What the main window shows of the application as `main` starts it (the
// GTK shell, the embedded pages, the Linux services), with the stand-in
// worker over an installed model, a private sound server and the
// automatic model load on: the load's outcome reaches the page although it
// may be sent while the page is still starting, and after an audio file
// and a dictation from the page's buttons the history tab's count is the
// data file's. The page is read the way the user sees it.
// Google Test first: Xlib's macros (used by the support headers) would break its templates.
#include <gtest/gtest.h>

#include "desktop/repository/repository_file.h"
#include "platform/fake/fake_file_dialog.h"
#include "support/audio_file_bytes.h"
#include "support/microphone_stream.h"
#include "support/command_output.h"
#include "support/dictation_setup.h"
#include "support/file_contents.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"

#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using test_support::wait_until;

constexpr char const* kRecognised = "嗯，今天天气很好 句号";

// How long the page may take, once it is up, to show the automatic load's
// outcome: the stand-in worker loads at once, so the limit only bounds a
// fault (a lost status never shows).
constexpr auto kReadyLimitMs = 60'000;

bool recording() { return test_support::microphone_is_streaming(); }

class Window {
public:
    Window(platform::GtkShell& shell, std::filesystem::path data_file)
        : m_page(shell)
        , m_data_file(std::move(data_file))
    {
    }

    bool wait_for_page() { return m_page.wait_for_page(); }

    // Waits up to `limit_ms` for the home tab to read "模型已就绪" with its
    // buttons enabled; answers what it read last.
    nlohmann::json wait_for_ready(int limit_ms)
    {
        auto read = m_page.ask(R"JS(
const read = () => {
  const card = [...document.querySelectorAll(".status-card")].find((c) => c.textContent.includes("当前会话"));
  const enabled = (text) => [...document.querySelectorAll("button")].some((b) => b.textContent.includes(text) && !b.disabled);
  return {
    session: card?.querySelector(".status-card__value")?.textContent.trim() ?? null,
    start: enabled("开始录音"),
    selfTest: enabled("运行本地自检"),
    audioFile: enabled("选择音频并识别"),
  };
};
const deadline = Date.now() + )JS" + std::to_string(limit_ms) + R"JS(;
let state = read();
while (Date.now() < deadline && !(state.session === "模型已就绪" && state.start && state.selfTest && state.audioFile)) {
  await new Promise((resolve) => setTimeout(resolve, 50));
  state = read();
}
return state;
)JS");
        return read ? *read : nlohmann::json(read.error());
    }

    void click(std::string const& label) { m_page.click(label); }

    // Once the button's command has answered (the button is enabled
    // again), the history tab's count as the tab row shows it ("0" without
    // a badge): the count that status events brought, read until it is
    // `expected` (the events may come after the answer) or the step's
    // limit has passed.
    std::string history_badge_after(std::string const& button, std::string const& expected)
    {
        auto read = m_page.ask("await until(enabledButton(" + nlohmann::json(button).dump() + "), 'the button enabled again'); "
            "const badge = () => document.querySelector('[data-tab=\"history\"] .tab__badge')?.textContent ?? '0'; "
            "await until(() => badge() === " + nlohmann::json(expected).dump() + ", 'the count').catch(() => {}); "
            "return badge();");
        return read && read->is_string() ? read->get<std::string>() : (read ? read->dump() : read.error());
    }

    // For a failure's message: what the status says of the session.
    std::string session()
    {
        auto picked = m_page.ask("const status = await window.__ZORVANE__.invoke('get_status', {}); "
                                 "return { state: status.sessionState, message: status.message, persistence: status.persistenceMessage };");
        return picked ? picked->dump() : picked.error();
    }

    std::size_t history_in_file() const
    {
        auto file = desktop::read_repository_file(test_support::read_file(m_data_file).value_or(""));
        return file ? file->history.size() : 0;
    }

private:
    test_support::PageDriver m_page;
    std::filesystem::path m_data_file;
};

TEST(WindowStateEndToEnd, TheAutomaticLoadsReadinessAndTheHistoryCountReachThePage)
{
    ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
    test_support::ScratchHome home;
    test_support::set_up_dictation_app(home, kRecognised, { .auto_load_model = true });
    auto const audio = home.path() / "会议.wav";
    test_support::write_file(audio, test_support::pcm_wav_bytes(16000));
    // The automatic load's health check holds the Host lock a while, so the
    // page's first get_status waits for it and answers "loading"; the load
    // itself is immediate, and its ready status goes out while the page is
    // still rendering that first answer, before it listens.
    auto const scenario = home.path() / "scenario.json";
    test_support::write_file(scenario, R"({"rules": [{"method": "health", "occurrence": 1, "delay_seconds": 3}]})");
    ::setenv("ZORVANE_STANDIN_SCENARIO", scenario.c_str(), 1);

    std::shared_ptr<platform::FakeFileDialog> dialog;
    auto status = test_support::run_app_in_process({
        .drive = [&](platform::GtkShell& shell) {
            Window window(shell, home.data_dir() / desktop::kDataFileName);
            ASSERT_TRUE(window.wait_for_page()) << "the main page never listened for the status";

            auto const ready = window.wait_for_ready(kReadyLimitMs);
            ASSERT_EQ(ready["session"], "模型已就绪") << ready.dump();
            EXPECT_EQ(ready["start"], true) << ready.dump();
            EXPECT_EQ(ready["selfTest"], true) << ready.dump();
            EXPECT_EQ(ready["audioFile"], true) << ready.dump();

            dialog->answer_for_testing(std::optional(audio));
            window.click("选择音频并识别");
            ASSERT_TRUE(wait_until([&] { return window.history_in_file() == 1; })) << "the audio file's history entry; the session: " << window.session();
            EXPECT_EQ(window.history_badge_after("选择音频并识别", "1"), "1") << "after the audio file";

            window.click("开始录音");
            ASSERT_TRUE(wait_until(recording)) << "the start button opened no microphone";
            EXPECT_TRUE(std::system((std::string(ZORVANE_SOURCE_ROOT) + "/tests/support/speak-into-mic.sh 'from the buttons' >/dev/null").c_str()) == 0);
            window.click("停止并整理");
            ASSERT_TRUE(wait_until([&] { return window.history_in_file() == 2; })) << "the button dictation's history entry; the session: " << window.session();
            EXPECT_EQ(window.history_badge_after("开始录音", "2"), "2") << "after the button dictation";
        },
        .before_services = [&](platform::GtkShell& shell) {
            dialog = std::make_shared<platform::FakeFileDialog>(shell.main_thread());
            shell.managed_state().manage<platform::FileDialog>(dialog);
        },
    });
    ::unsetenv("ZORVANE_STANDIN_SCENARIO");
    EXPECT_EQ(status, 0);
}

}
