// The real binary in an environment that names no UTF-8 locale, as on a
// bare system or under a service manager, started with nothing of this
// process's environment but what it needs: GTK still puts the Chinese
// title into the main window's WM_NAME, which window lists and tools such
// as xdotool read, and the processes the program starts (its page
// processes) get a UTF-8 character type while every other category keeps
// what the environment chose.
#include "app_e2e/app_process.h"
#include "app_e2e/report_on_failure.h"
#include "app_e2e/x11_windows.h"
#include "support/file_contents.h"
#include "support/scratch_home.h"
#include "support/wait_until.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using app_e2e::AppProcess;
using LocaleVariables = std::map<std::string, std::string>;

constexpr auto kStartDeadline = std::chrono::seconds(90);
constexpr char const* kMainTitle = "Zorvane｜本地语音工作台";
constexpr char const* kOtherCategories[] = { "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_ADDRESS",
    "LC_IDENTIFICATION", "LC_MEASUREMENT", "LC_NAME", "LC_PAPER", "LC_TELEPHONE" };

// What the program needs of this process's environment (the display, the
// scratch home, the search path for the worker's python), no locale.
std::vector<std::string> environment_without_locale()
{
    std::vector<std::string> kept;
    for (char const* name : { "DISPLAY", "HOME", "PATH", "TMPDIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
             "MESA_SHADER_CACHE_DISABLE" }) {
        if (char const* value = std::getenv(name))
            kept.push_back(fmt::format("{}={}", name, value));
    }
    return kept;
}

// The window's WM_NAME as UTF-8 text, converted by Xlib in a character
// type of this process's own choosing; none when the window has none.
std::optional<std::string> wm_name_of(app_e2e::XWindowId window)
{
    (void)std::setlocale(LC_CTYPE, "C.UTF-8");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return std::nullopt;
    std::optional<std::string> name;
    XTextProperty property {};
    if (XGetWMName(display, Window(window), &property) != 0 && property.value != nullptr) {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display, &property, &list, &count) == Success && count > 0)
            name = list[0];
        if (list != nullptr)
            XFreeStringList(list);
        XFree(property.value);
    }
    XCloseDisplay(display);
    return name;
}

// The processes `parent` started, by any of its threads.
std::vector<std::string> children_of(pid_t parent)
{
    std::vector<std::string> children;
    std::error_code error;
    auto const tasks = std::filesystem::path("/proc") / std::to_string(parent) / "task";
    for (auto const& task : std::filesystem::directory_iterator(tasks, error)) {
        auto const listed = test_support::read_file(task.path() / "children").value_or("");
        std::size_t at = 0;
        while (at < listed.size()) {
            auto const end = listed.find(' ', at);
            children.push_back(listed.substr(at, end - at));
            at = end == std::string::npos ? listed.size() : end + 1;
        }
    }
    return children;
}

// The locale variables of each page process the program has started.
std::vector<LocaleVariables> page_process_locales(pid_t program)
{
    std::vector<LocaleVariables> found;
    for (auto const& child : children_of(program)) {
        auto const proc = std::filesystem::path("/proc") / child;
        if (!test_support::read_file(proc / "comm").value_or("").starts_with("WebKit"))
            continue;
        auto const environment = test_support::read_file(proc / "environ").value_or("");
        LocaleVariables variables;
        for (std::size_t at = 0; at < environment.size();) {
            auto end = environment.find('\0', at);
            if (end == std::string::npos)
                end = environment.size();
            std::string const entry = environment.substr(at, end - at);
            auto const equals = entry.find('=');
            auto const name = entry.substr(0, equals);
            if (equals != std::string::npos && (name == "LANG" || name.starts_with("LC_")))
                variables[name] = entry.substr(equals + 1);
            at = end + 1;
        }
        found.push_back(std::move(variables));
    }
    return found;
}

LocaleVariables with_each_other_category(LocaleVariables variables, std::string const& locale)
{
    for (auto const* name : kOtherCategories)
        variables[name] = locale;
    return variables;
}

TEST(LocaleEndToEnd, WithoutAUtf8LocaleTheMainWindowHasItsWmNameAndThePageProcessesAUtf8CharacterType)
{
    struct Case {
        char const* name;
        std::vector<std::string> locale;
        LocaleVariables page_processes;
    };
    Case const cases[] = {
        { "no locale variable at all", {}, { { "LC_CTYPE", "C.UTF-8" } } },
        { "LC_ALL=C over LANG=C.UTF-8", { "LC_ALL=C", "LANG=C.UTF-8" },
            with_each_other_category({ { "LANG", "C.UTF-8" }, { "LC_CTYPE", "C.UTF-8" } }, "C") },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScratchHome home;
        auto environment = environment_without_locale();
        environment.insert(environment.end(), c.locale.begin(), c.locale.end());
        auto app = AppProcess::start_in_environment(ZORVANE_APP_BINARY, environment);
        ASSERT_TRUE(app) << app.error().text();
        app_e2e::ReportOnFailure report(*app, c.name);
        ASSERT_TRUE(app->wait_for_line("zorvane: main get_status answered", kStartDeadline));

        // Found by _NET_WM_NAME, which GTK writes in UTF-8 whatever the
        // locale.
        auto const main = app_e2e::find_window_titled(kMainTitle);
        ASSERT_TRUE(main) << "no window has the main window's _NET_WM_NAME";
        EXPECT_EQ(wm_name_of(*main), std::optional<std::string>(kMainTitle));

        auto const locales = page_process_locales(app->child().pid());
        ASSERT_FALSE(locales.empty()) << "the program has no page process";
        for (auto const& variables : locales)
            EXPECT_EQ(variables, c.page_processes);

        ASSERT_TRUE(app_e2e::close_window_titled(kMainTitle));
        app->drain(kStartDeadline);
        auto status = app->child().wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code(), 0) << status->text();
    }
}

}
