// Dictations of the application as `main` starts it (the GTK shell, the
// embedded pages, the Linux services, PortAudio), with its data in scratch
// XDG directories, the stand-in worker over a model directory the test
// builds, and a private sound server whose microphone espeak-ng speaks
// into. A driver thread acts as the user: it presses the shortcut and
// Escape with xdotool while a small window of another process has the
// focus, clicks the page's buttons, and reads the outcome where the user
// would find it: the window's text, the clipboard (through xclip), the
// data file and the temporary directory.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "core/child_process.h"
#include "core/child_process_io.h"
#include "desktop/repository/repository_file.h"
#include "support/microphone_stream.h"
#include "support/command_output.h"
#include "support/dictation_setup.h"
#include "support/file_contents.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"

#include <cstdlib>
#include <fmt/format.h>
#include <fmt/ranges.h>

// Last: Xlib's macros would break the declarations above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStepLimit = 60s;
// The stand-in's answer: a filler, and a spoken full stop the clean-up
// turns into a mark.
constexpr char const* kRecognised = "嗯，今天天气很好 句号";
constexpr char const* kCleaned = "今天天气很好。";

using test_support::wait_until;

bool run(std::string const& command)
{
    return std::system(command.c_str()) == 0;
}

// The window of another process that has the focus: it reports its text on
// every change and empties itself after each non-empty one.
class TargetWindow {
public:
    bool open()
    {
        auto child = core::ChildProcess::spawn({ .program = ZORVANE_X11_TEST_WINDOW, .arguments = { "--clear" }, .stdin_mode = core::Stdio::Piped, .stdout_mode = core::Stdio::Piped });
        if (!child)
            return false;
        m_reader.emplace(child->take_stdout());
        m_process.emplace(std::move(*child));
        return next("ready ", Clock::now() + kStepLimit).has_value();
    }

    // The next non-empty text the window reports before the deadline.
    std::optional<std::string> next_text(Clock::time_point deadline)
    {
        while (auto text = next("text ", deadline)) {
            if (!text->empty())
                return text;
        }
        return std::nullopt;
    }

    ~TargetWindow()
    {
        if (m_process)
            (void)m_process->kill_and_wait();
    }

private:
    std::optional<std::string> next(std::string_view prefix, Clock::time_point deadline)
    {
        for (;;) {
            auto read = m_reader->read_line(deadline);
            if (!read || read->kind != core::LineRead::Kind::Line)
                return std::nullopt;
            auto line = std::move(read->line);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            m_seen.push_back(line);
            if (line.starts_with(prefix))
                return line.substr(prefix.size());
        }
    }

    std::optional<core::ChildProcess> m_process;
    std::optional<core::LineReader> m_reader;
    std::vector<std::string> m_seen;

public:
    // Every line the window reported so far, for a failure's message.
    std::string story() const
    {
        std::string all;
        for (auto const& line : m_seen)
            all += line + "; ";
        return all;
    }
};

// Whether a top-level window of the display with this title is mapped
// (there is no window manager: top-level windows are the root's children).
bool window_mapped(std::string_view title)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    Atom const utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom const name = XInternAtom(display, "_NET_WM_NAME", False);
    Window root {}, parent {};
    Window* children = nullptr;
    unsigned int count = 0;
    bool mapped = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && !mapped; ++i) {
            Atom type {};
            int format = 0;
            unsigned long length = 0, after = 0;
            unsigned char* data = nullptr;
            bool titled = false;
            if (XGetWindowProperty(display, children[i], name, 0, 1024, False, utf8, &type, &format, &length, &after, &data) == Success && data != nullptr)
                titled = std::string_view(reinterpret_cast<char const*>(data), length) == title;
            if (data != nullptr)
                XFree(data);
            XWindowAttributes attributes {};
            mapped = titled && XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable;
        }
    }
    if (children != nullptr)
        XFree(children);
    XCloseDisplay(display);
    return mapped;
}

bool overlay_shown() { return window_mapped("Zorvane 录音状态"); }

class User {
public:
    User(platform::GtkShell& shell, std::filesystem::path data_file, std::filesystem::path temp_dir)
        : m_page(shell)
        , m_data_file(std::move(data_file))
        , m_temp_dir(std::move(temp_dir))
    {
    }

    // Saves the settings with another shortcut mode through the page, as
    // its settings form does, and waits until the data file holds it.
    bool set_shortcut_mode(std::string const& mode)
    {
        m_page.run("const bridge = window.__ZORVANE__; const settings = await bridge.invoke('get_settings', {}); settings.shortcutMode = '" + mode
            + "'; await bridge.invoke('update_settings', { settings });");
        auto const wanted = mode == "hold" ? core::ShortcutMode::Hold : core::ShortcutMode::Toggle;
        return wait_until([&] {
            auto file = desktop::read_repository_file(test_support::read_file(m_data_file).value_or(""));
            return file && file->settings.shortcutMode == wanted;
        });
    }

    // Both windows have taken over their first status and follow the
    // events. A page still starting at the first press would see the
    // loading sentence only with a later change: its own first ask waits
    // for the Host, which that start holds until the worker answers.
    bool wait_for_pages() { return m_page.wait_for_page() && m_overlay.wait_for_page(); }

    // For a failure's message: what the status says of the last insertion,
    // and of the session and its last messages.
    std::string insertion() { return from_status("status.insertion"); }
    std::string session() { return from_status("{ state: status.sessionState, message: status.message, persistence: status.persistenceMessage }"); }

    void click(std::string const& label) { m_page.click(label); }

    // The overlay card's title and detail, as its page shows them.
    std::string overlay_card()
    {
        auto shown = m_overlay.ask(R"JS(
const pill = await until(() => document.querySelector(".status-pill"), "overlay card");
return pill.querySelector(".status-pill__title").textContent + " " + pill.querySelector(".status-pill__detail").textContent;
)JS");
        return shown ? (shown->is_string() ? shown->get<std::string>() : shown->dump()) : shown.error();
    }

    // The microphone is open once the sound server has a recording stream.
    static bool recording() { return test_support::microphone_is_streaming(); }

    static std::string clipboard() { return test_support::clipboard_text(); }

    std::vector<desktop::HistoryEntry> history() const
    {
        auto const text = test_support::read_file(m_data_file).value_or("");
        auto file = desktop::read_repository_file(text);
        return file ? file->history : std::vector<desktop::HistoryEntry> {};
    }

    std::vector<std::string> recordings() const
    {
        std::vector<std::string> found;
        for (auto const& entry : std::filesystem::directory_iterator(m_temp_dir)) {
            if (entry.path().filename().string().starts_with("zorvane-recording-"))
                found.push_back(entry.path().filename().string());
        }
        return found;
    }

    // Speaks into the microphone while it records.
    static void speak(std::string const& words)
    {
        EXPECT_TRUE(run(std::string(ZORVANE_SOURCE_ROOT) + "/tests/support/speak-into-mic.sh '" + words + "' >/dev/null"));
    }

private:
    // `pick` is an expression over the status the page is answered.
    std::string from_status(std::string const& pick)
    {
        auto picked = m_page.ask("const status = await window.__ZORVANE__.invoke('get_status', {}); return " + pick + ";");
        return picked ? picked->dump() : picked.error();
    }

    test_support::PageDriver m_page;
    test_support::PageDriver m_overlay { m_page.shell(), "overlay" };
    std::filesystem::path m_data_file;
    std::filesystem::path m_temp_dir;
};

// The recording is removed once the dictation has ended, which is just
// after its history entry is stored and its status sent.
bool no_recording_left(User const& user)
{
    return wait_until([&] { return user.recordings().empty(); });
}

// `worker_release`: the file whose arrival lets the first worker answer
// its first health check.
void dictate(User& user, std::filesystem::path const& worker_release)
{
    ASSERT_TRUE(user.wait_for_pages()) << "a window's page never listened for the status";
    TargetWindow target;
    ASSERT_TRUE(target.open()) << "the target window never had the focus";

    // Toggle mode: a press starts, speech, a second press stops. The text
    // reaches the clipboard cleaned, is pasted into the window in front and
    // kept in the history with the live source; no recording remains. The
    // first start waits for the worker (held back here) before the
    // microphone opens, and the overlay says so from the press on.
    ASSERT_TRUE(run("xdotool key ctrl+shift+space"));
    {
        // However the checks end, the worker answers after them.
        struct Releases {
            std::filesystem::path path;
            ~Releases() { test_support::write_file(path, ""); }
        } const releases { worker_release };
        ASSERT_TRUE(wait_until(overlay_shown)) << "the overlay showed nothing while the worker started";
        EXPECT_FALSE(User::recording()) << "the overlay came only with the microphone";
        EXPECT_EQ(user.overlay_card(), "正在载入模型… 正在启动本地识别主机…");
    }
    ASSERT_TRUE(wait_until(User::recording)) << "the shortcut opened no microphone";
    User::speak("hello from the test");
    ASSERT_TRUE(run("xdotool sleep 0.3 key ctrl+shift+space"));
    EXPECT_EQ(target.next_text(Clock::now() + kStepLimit), kCleaned) << "the pasted text; the insertion: " << user.insertion() << "; the focus: " << test_support::output_of("xdotool getwindowfocus getwindowname 2>&1") << "; the window saw: " << target.story();
    EXPECT_TRUE(wait_until([] { return User::clipboard() == kCleaned; })) << "clipboard: " << User::clipboard();
    ASSERT_TRUE(wait_until([&] { return user.history().size() == 1; })) << "one history entry; the session: " << user.session();
    EXPECT_EQ(user.history().front().recognition.source, "麦克风 · 实时");
    EXPECT_EQ(user.history().front().recognition.rawText, kRecognised);
    EXPECT_EQ(user.history().front().recognition.finalText, kCleaned);
    EXPECT_TRUE(wait_until([] { return !User::recording(); })) << "the microphone was closed";
    EXPECT_TRUE(no_recording_left(user)) << "left: " << fmt::format("{}", fmt::join(user.recordings(), ", "));

    // Escape while recording: nothing copied, pasted or kept, no file.
    ASSERT_TRUE(run("xdotool sleep 0.3 key ctrl+shift+space"));
    ASSERT_TRUE(wait_until(User::recording)) << "the second dictation opened no microphone";
    EXPECT_TRUE(wait_until(overlay_shown)) << "the overlay shows the recording";
    ASSERT_TRUE(run("xclip -selection clipboard -i /dev/null"));
    User::speak("this one is discarded");
    ASSERT_TRUE(run("xdotool key Escape"));
    EXPECT_TRUE(wait_until([] { return !User::recording(); })) << "Escape closed the microphone";
    EXPECT_TRUE(wait_until([] { return !overlay_shown(); })) << "the overlay hid after the cancel";
    EXPECT_TRUE(no_recording_left(user)) << "left: " << fmt::format("{}", fmt::join(user.recordings(), ", "));
    EXPECT_EQ(target.next_text(Clock::now() + 1s), std::nullopt) << "nothing pasted";
    EXPECT_EQ(User::clipboard(), "") << "nothing copied";
    EXPECT_EQ(user.history().size(), 1u) << "nothing kept";

    // The window's buttons: copied and kept, never pasted.
    user.click("开始录音");
    ASSERT_TRUE(wait_until(User::recording)) << "the start button opened no microphone";
    User::speak("from the buttons");
    user.click("停止并整理");
    ASSERT_TRUE(wait_until([&] { return user.history().size() == 2; })) << "the button dictation's history entry; the session: " << user.session();
    EXPECT_EQ(User::clipboard(), kCleaned);
    EXPECT_EQ(target.next_text(Clock::now() + 2s), std::nullopt) << "a dictation the button started is not pasted";
    EXPECT_EQ(user.history().size(), 2u) << "the cancelled dictation left no entry";
    EXPECT_TRUE(wait_until([] { return !User::recording(); }));
    EXPECT_TRUE(no_recording_left(user)) << "left: " << fmt::format("{}", fmt::join(user.recordings(), ", "));

    // Hold mode: the key held while speaking, released: one dictation,
    // pasted once.
    ASSERT_TRUE(user.set_shortcut_mode("hold")) << "the hold mode was never stored";
    ASSERT_TRUE(run("xclip -selection clipboard -i /dev/null"));
    ASSERT_TRUE(run("xdotool keydown ctrl+shift+space"));
    ASSERT_TRUE(wait_until(User::recording)) << "the held shortcut opened no microphone";
    User::speak("held down while speaking");
    ASSERT_TRUE(run("xdotool sleep 0.3 keyup ctrl+shift+space"));
    EXPECT_EQ(target.next_text(Clock::now() + kStepLimit), kCleaned) << "the pasted text";
    ASSERT_TRUE(wait_until([&] { return user.history().size() == 3; })) << "the held dictation's history entry; the session: " << user.session();
    EXPECT_EQ(User::clipboard(), kCleaned);
    EXPECT_EQ(user.history().front().recognition.finalText, kCleaned);
    EXPECT_TRUE(wait_until([] { return !User::recording(); })) << "the release closed the microphone";
    EXPECT_EQ(target.next_text(Clock::now() + 1s), std::nullopt) << "pasted once";
    EXPECT_EQ(user.history().size(), 3u) << "exactly one dictation";
    EXPECT_TRUE(no_recording_left(user)) << "left: " << fmt::format("{}", fmt::join(user.recordings(), ", "));

    // Hold mode, Escape while the shortcut is still held: cancelled, and the
    // release pastes nothing.
    ASSERT_TRUE(run("xclip -selection clipboard -i /dev/null"));
    ASSERT_TRUE(run("xdotool keydown ctrl+shift+space"));
    ASSERT_TRUE(wait_until(User::recording)) << "the held shortcut opened no microphone";
    User::speak("cancelled while held");
    ASSERT_TRUE(run("xdotool key Escape"));
    EXPECT_TRUE(wait_until([] { return !User::recording(); })) << "Escape with the shortcut held closed the microphone; the session: " << user.session();
    ASSERT_TRUE(run("xdotool sleep 0.3 keyup ctrl+shift+space"));
    EXPECT_TRUE(wait_until([] { return !overlay_shown(); })) << "the overlay hid after the cancel";
    EXPECT_EQ(target.next_text(Clock::now() + 2s), std::nullopt) << "nothing pasted on the release";
    EXPECT_EQ(User::clipboard(), "") << "nothing copied";
    EXPECT_EQ(user.history().size(), 3u) << "nothing kept";
    EXPECT_TRUE(no_recording_left(user)) << "left: " << fmt::format("{}", fmt::join(user.recordings(), ", "));
    EXPECT_NE(user.session().find("已取消本次听写"), std::string::npos) << user.session();
}

TEST(DictationEndToEnd, ShortcutEscapeAndButtonsFromTheMicrophoneToThePastedText)
{
    ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
    test_support::ScratchHome home;
    test_support::set_up_dictation_app(home, kRecognised);
    // The first worker answers its first health check late, as a worker
    // that imports its engine does: once the test has seen the overlay
    // that says so.
    auto const release = home.path() / "release-health";
    test_support::write_file(home.path() / "scenario.json",
        R"({"rules": [{"method": "health", "occurrence": 1, "wait_for_file": ")" + release.string() + R"("}]})");
    ::setenv("ZORVANE_STANDIN_SCENARIO", (home.path() / "scenario.json").c_str(), 1);

    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        User user(shell, home.data_dir() / desktop::kDataFileName, home.temp_dir());
        dictate(user, release);
    });
    EXPECT_EQ(status, 0);
}

}
