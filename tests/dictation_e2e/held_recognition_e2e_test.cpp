// The main window of the application as `main` starts it while a
// dictation's stop holds the Host lock through its recognition: the live
// transcript comes back empty, so the stop recognises the whole recording,
// and the stand-in worker holds that `transcribe` until the test makes a
// file. Everything checked before the file exists is checked while the
// stop holds the lock, with a status request and a settings save of the
// same page waiting for it, so the test needs no clock: the history and
// dictionary tabs fill, and a dictionary edit and the saved settings reach
// the data file, before the recognition may end.
// Google Test first: Xlib's macros (used by the support headers) would break its templates.
#include <gtest/gtest.h>

#include "desktop/repository/repository_file.h"
#include "support/dictation_setup.h"
#include "support/file_contents.h"
#include "support/microphone_stream.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using test_support::wait_until;

constexpr char const* kRecognised = "嗯，今天天气很好 句号";

// Lets the held recognition go when the test ends, also after a failed
// assertion, so the application can quit.
class Release {
public:
    explicit Release(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }
    Release(Release const&) = delete;
    Release& operator=(Release const&) = delete;
    ~Release() { now(); }

    void now() const { std::ofstream(m_path) << "go\n"; }
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// What a page script answered, or the text of why it did not.
nlohmann::json answer_of(std::expected<nlohmann::json, std::string> const& answer)
{
    return answer ? *answer : nlohmann::json(answer.error());
}

bool has_word(desktop::RepositoryFile const& file, std::string const& spoken)
{
    return std::ranges::any_of(file.dictionary, [&](auto const& entry) { return entry.spoken == spoken; });
}

class Window {
public:
    Window(platform::GtkShell& shell, std::filesystem::path data_file, std::filesystem::path request_log)
        : m_page(shell)
        , m_data_file(std::move(data_file))
        , m_request_log(std::move(request_log))
    {
    }

    test_support::PageDriver& page() { return m_page; }

    std::optional<desktop::RepositoryFile> data() const
    {
        auto file = desktop::read_repository_file(test_support::read_file(m_data_file).value_or(""));
        return file ? std::optional(std::move(*file)) : std::nullopt;
    }

    bool worker_was_asked(std::string const& method) const
    {
        return test_support::read_file(m_request_log).value_or("").find("\"method\":\"" + method + "\"") != std::string::npos;
    }

    // For a failure's message: what the page shows of the session, and
    // what the worker was asked.
    std::string context()
    {
        auto shown = m_page.ask("const card = [...document.querySelectorAll('.status-card')].find((c) => c.textContent.includes('当前会话'));"
                                "return { session: card?.textContent ?? null, held: window.__held ?? null };");
        std::string methods;
        std::istringstream requests(test_support::read_file(m_request_log).value_or(""));
        for (std::string line; std::getline(requests, line);)
        {
            auto const request = nlohmann::json::parse(line, nullptr, false);
            methods += " " + (request.is_object() ? request.value("method", "?") : std::string("?"));
        }
        return (shown ? shown->dump() : shown.error()) + "; the worker was asked:" + methods;
    }

private:
    test_support::PageDriver m_page;
    std::filesystem::path m_data_file;
    std::filesystem::path m_request_log;
};

TEST(HeldRecognitionEndToEnd, TheTabsFillAndEditsAndSavesAreStoredWhileTheStopHoldsTheRecognition)
{
    ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
    test_support::ScratchHome home;
    test_support::set_up_dictation_app(home, kRecognised);
    auto const data_file = home.data_dir() / desktop::kDataFileName;
    auto seeded = desktop::read_repository_file(test_support::read_file(data_file).value_or(""));
    ASSERT_TRUE(seeded);
    seeded->history.push_back({ .id = "history-1-1", .recognition = { .finalText = "早先的一句话。", .rawText = "早先的一句话", .language = "Chinese", .source = "microphone" }, .timestamp = 1'700'000'000'000 });
    seeded->dictionary.push_back({ .id = "dictionary-1-1", .spoken = "佐凡", .replacement = "Zorvane" });
    test_support::seed_data_file(home.data_dir(), *seeded);

    Release release(home.path() / "release-transcribe");
    auto const request_log = home.path() / "requests.log";
    auto const scenario = home.path() / "scenario.json";
    test_support::write_file(scenario, nlohmann::json { { "rules", {
        { { "method", "stream_finish" }, { "set", { { "text", "" }, { "stable_text", "" } } } },
        { { "method", "transcribe" }, { "occurrence", 1 }, { "wait_for_file", release.path().string() } },
    } } }.dump());
    ::setenv("ZORVANE_STANDIN_SCENARIO", scenario.c_str(), 1);
    ::setenv("ZORVANE_STANDIN_LOG", request_log.c_str(), 1);

    auto status = test_support::run_app_in_process({ .drive = [&](platform::GtkShell& shell) {
        Window window(shell, data_file, request_log);
        auto& page = window.page();
        ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";

        page.click("开始录音");
        ASSERT_TRUE(wait_until(test_support::microphone_is_streaming)) << "the start button opened no microphone; " << window.context();
        EXPECT_EQ(std::system((std::string(ZORVANE_SOURCE_ROOT) + "/tests/support/speak-into-mic.sh 'hold the recognition' >/dev/null").c_str()), 0);
        page.click("停止并整理");
        // The stop asks for the whole recording only while it holds the
        // Host lock, and keeps it until the worker answers.
        ASSERT_TRUE(wait_until([&] { return window.worker_was_asked("transcribe"); })) << "the stop never fell back to the whole recording; " << window.context();

        // A status request and a settings save of the page wait for the
        // lock; the tabs' commands are sent after them.
        page.run(R"JS(
const settle_into = (key, promise) => {
  window[key] = "waiting";
  promise.then(() => { window[key] = "answered"; }, (error) => { window[key] = "rejected: " + error; });
};
settle_into("__held", window.__ZORVANE__.invoke("get_status", {}));
const settings = await window.__ZORVANE__.invoke("get_settings", {});
settle_into("__saved", window.__ZORVANE__.invoke("update_settings", { settings: { ...settings, historyLimit: 7 } }));
)JS");
        auto history = page.ask(R"JS(
await tab("history");
return (await until(() => document.querySelector(".history-item__row"), "a history row")).textContent;
)JS");
        EXPECT_NE(answer_of(history).dump().find("早先的一句话"), std::string::npos) << answer_of(history) << "; " << window.context();

        auto dictionary = page.ask(R"JS(
await tab("dictionary");
return (await until(() => document.querySelector(".word"), "a dictionary word")).textContent;
)JS");
        EXPECT_NE(answer_of(dictionary).dump().find("佐凡"), std::string::npos) << answer_of(dictionary) << "; " << window.context();

        page.run(R"JS(
type(await until(() => document.querySelector('input[placeholder="例如：佐凡"]'), "spoken"), "欧凯");
type(document.querySelector('input[placeholder="例如：Zorvane"]'), "OK");
await settle();
(await until(button("添加词条"), "add")).click();
)JS");
        EXPECT_TRUE(wait_until([&] { auto file = window.data(); return file && has_word(*file, "欧凯"); })) << "the added word never reached the data file; " << window.context();
        // An edit answers once it is stored: its list shows it now, not
        // when the stop lets the Host lock go.
        auto listed = page.ask(R"JS(
await until(() => [...document.querySelectorAll(".word")].some((li) => li.textContent.includes("欧凯")), "the added word in the list");
return true;
)JS");
        EXPECT_EQ(answer_of(listed), true) << window.context();

        EXPECT_TRUE(wait_until([&] { auto file = window.data(); return file && file->settings.historyLimit == 7; })) << "the saved settings never reached the data file; " << window.context();

        // All of it happened while the stop held the lock: the worker has
        // not been let go, and the status request and the save's answer
        // still wait.
        auto held = page.ask("return [window.__held, window.__saved];");
        EXPECT_EQ(answer_of(held), nlohmann::json::array({ "waiting", "waiting" })) << window.context();

        release.now();
        EXPECT_TRUE(wait_until([&] { auto file = window.data(); return file && file->history.size() == 2; })) << "the dictation's history entry; " << window.context();
        auto answered = page.ask(R"JS(
await until(() => window.__held !== "waiting" && window.__saved !== "waiting", "the status and save answers");
return [window.__held, window.__saved];
)JS");
        EXPECT_EQ(answer_of(answered), nlohmann::json::array({ "answered", "answered" })) << window.context();
    } });
    ::unsetenv("ZORVANE_STANDIN_SCENARIO");
    ::unsetenv("ZORVANE_STANDIN_LOG");
    EXPECT_EQ(status, 0);
}

}
