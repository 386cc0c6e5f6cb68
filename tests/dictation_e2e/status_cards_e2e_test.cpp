// The home page's status cards of the application as `main` starts it, with
// the stand-in worker over an installed model and a private sound server
// fed with espeak-ng speech, the shortcut in hold mode pressed with xdotool:
// a press too short to record leaves the cards saying what is (the worker
// online, the model loaded, the microphone usable), and a worker killed
// while a recording runs is no longer shown online.
// Google Test first: Xlib's macros (used by the support headers) would break its templates.
#include <gtest/gtest.h>

#include "desktop/repository/repository_file.h"
#include "support/dictation_setup.h"
#include "support/file_contents.h"
#include "support/microphone_stream.h"
#include "support/page_driver.h"
#include "support/process_watch.h"
#include "support/scratch_home.h"

#include <cstdlib>
#include <signal.h>
#include <unistd.h>

namespace {

using test_support::wait_until;

constexpr char const* kRecognised = "今天天气很好";

class Home {
public:
    explicit Home(platform::GtkShell& shell)
        : m_page(shell)
    {
    }

    bool wait_for_page() { return m_page.wait_for_page(); }

    // The value of each status card, by its caption.
    nlohmann::json cards()
    {
        auto read = m_page.ask(R"JS(
await tab("home");
const values = {};
for (const card of document.querySelectorAll(".status-card"))
  values[card.querySelector(".status-card__caption").textContent] = card.querySelector(".status-card__value").textContent.trim();
return values;
)JS");
        return read ? *read : nlohmann::json(read.error());
    }

    // Waits up to a step's limit until the card `caption` reads `value`;
    // answers the cards as last read.
    nlohmann::json wait_for_card(std::string const& caption, std::string const& value)
    {
        auto read = m_page.ask("await tab('home'); const read = () => { const values = {}; for (const card of document.querySelectorAll('.status-card')) "
                               "values[card.querySelector('.status-card__caption').textContent] = card.querySelector('.status-card__value').textContent.trim(); return values; }; "
                               "await until(() => read()[" + nlohmann::json(caption).dump() + "] === " + nlohmann::json(value).dump() + ", 'the card'); return read();");
        return read ? *read : nlohmann::json(read.error());
    }

    // The status as the page is answered, for a failure's message.
    std::string status()
    {
        auto picked = m_page.ask("const s = await window.__ZORVANE__.invoke('get_status', {}); "
                                 "return { state: s.sessionState, message: s.message, worker: s.workerReady, running: s.workerRunning, model: s.modelLoaded, microphone: s.microphoneReady };");
        return picked ? picked->dump() : picked.error();
    }

    std::string session()
    {
        auto picked = m_page.ask("return (await window.__ZORVANE__.invoke('get_status', {})).sessionState;");
        return picked && picked->is_string() ? picked->get<std::string>() : "";
    }

    std::string message()
    {
        auto picked = m_page.ask("return (await window.__ZORVANE__.invoke('get_status', {})).message ?? '';");
        return picked && picked->is_string() ? picked->get<std::string>() : "";
    }

private:
    test_support::PageDriver m_page;
};

bool run(std::string const& command) { return std::system(command.c_str()) == 0; }

// The stand-in worker this process started.
std::optional<pid_t> worker_pid()
{
    auto const found = test_support::running_children_with("zorvane_worker.py");
    if (found.empty())
        return std::nullopt;
    return found.front();
}

TEST(StatusCardsEndToEnd, TheCardsSayWhatTheWorkerTheModelAndTheMicrophoneAre)
{
    ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
    test_support::ScratchHome home;
    test_support::set_up_dictation_app(home, kRecognised);
    desktop::RepositoryFile seeded;
    seeded.settings.textRefinerProvider = desktop::TextRefinerProvider::LocalRules;
    seeded.settings.shortcutMode = core::ShortcutMode::Hold;
    test_support::seed_data_file(home.data_dir(), seeded);

    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        Home home_page(shell);
        ASSERT_TRUE(home_page.wait_for_page()) << "the main page never listened for the status";

        // One dictation held down while speaking: the worker runs and has
        // its model.
        ASSERT_TRUE(run("xdotool keydown ctrl+shift+space"));
        ASSERT_TRUE(wait_until(test_support::microphone_is_streaming)) << "the held shortcut opened no microphone; " << home_page.status();
        EXPECT_TRUE(run(std::string(ZORVANE_SOURCE_ROOT) + "/tests/support/speak-into-mic.sh 'the weather is fine' >/dev/null"));
        ASSERT_TRUE(run("xdotool sleep 0.3 keyup ctrl+shift+space"));
        auto loaded = home_page.wait_for_card("识别模型", "已载入");
        ASSERT_EQ(loaded["识别模型"], "已载入") << loaded.dump() << " " << home_page.status();
        EXPECT_EQ(loaded["识别主机"], "在线") << loaded.dump();
        ASSERT_TRUE(wait_until([&] { return home_page.session() == "completed"; })) << home_page.status();

        // A tap: the release comes before anything was recorded. The
        // dictation fails as too short; nothing else changed.
        ASSERT_TRUE(run("xdotool key ctrl+shift+space"));
        ASSERT_TRUE(wait_until([&] {
            auto const message = home_page.message();
            return message.starts_with("录音只有") || message.starts_with("没有录到声音");
        })) << home_page.status();
        auto const after_tap = home_page.cards();
        EXPECT_EQ(after_tap["识别主机"], "在线") << after_tap.dump() << " " << home_page.status();
        EXPECT_EQ(after_tap["识别模型"], "已载入") << after_tap.dump();
        EXPECT_EQ(after_tap["麦克风"], "可用") << after_tap.dump();

        // The worker killed while a recording runs: the card says so while
        // the recording goes on.
        ASSERT_TRUE(run("xdotool keydown ctrl+shift+space"));
        ASSERT_TRUE(wait_until(test_support::microphone_is_streaming)) << "the second hold opened no microphone; " << home_page.status();
        auto const pid = worker_pid();
        ASSERT_TRUE(pid) << "no worker process";
        ASSERT_EQ(::kill(*pid, SIGKILL), 0);
        auto const killed = home_page.wait_for_card("识别主机", "未启动");
        EXPECT_EQ(killed["识别主机"], "未启动") << killed.dump() << " " << home_page.status();
        EXPECT_NE(killed["识别模型"], "已载入") << killed.dump();
        EXPECT_TRUE(run("xdotool keyup ctrl+shift+space"));
    });
    EXPECT_EQ(status, 0);
}

}
