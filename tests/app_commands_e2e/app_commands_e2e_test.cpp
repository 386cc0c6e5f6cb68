// The application as `main` starts it (the GTK shell, the embedded pages,
// the Linux services, the real commands), with its data in scratch XDG
// directories. A driver thread works the settings, history and dictionary
// tabs of the main page as a user would, by clicking and typing in the
// page, and reads the outcome where the user would find it: the data file
// and the clipboard.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "support/command_output.h"
#include "support/file_contents.h"
#include "support/in_process_app.h"
#include "support/main_thread_call.h"

#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kStepLimit = 60s;

// Helpers every page script starts with: wait for an element, find a
// button by its text, type into a field as the keyboard would.
constexpr char const* kPagePrelude = R"JS(
const until = async (find, what) => {
  for (let i = 0; i < 2400; i++) {
    const found = find();
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error("not found: " + what);
};
const button = (text, root) => () => [...(root || document).querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const type = (input, value) => { input.value = value; input.dispatchEvent(new Event("input", { bubbles: true })); };
const settle = () => new Promise((resolve) => setTimeout(resolve, 100));
const tab = async (key) => { (await until(() => document.querySelector(`[data-tab="${key}"]`), key)).click(); await settle(); };
)JS";

class Driver {
public:
    Driver(platform::GtkShell& shell, std::filesystem::path data_file)
        : m_shell(shell)
        , m_data_file(std::move(data_file))
    {
    }

    // Runs `fn` on the main thread and waits for it.
    template<typename Fn>
    auto on_main(Fn fn) -> decltype(fn())
    {
        return test_support::call_on_main_thread(m_shell, std::move(fn), kStepLimit);
    }

    bool wait_for_page() { return test_support::wait_for_main_page(m_shell); }

    void run_in_page(std::string const& body)
    {
        auto script = std::string("(async () => {") + kPagePrelude + body + "})();";
        auto ran = on_main([&, script] { return m_shell.run_javascript_for_testing("main", script).has_value(); });
        EXPECT_TRUE(ran);
    }

    // Waits until the data file holds what `done` looks for.
    bool wait_for_file(std::function<bool(desktop::RepositoryFile const&)> const& done)
    {
        auto const deadline = std::chrono::steady_clock::now() + kStepLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto const text = test_support::read_file(m_data_file).value_or("");
            if (auto file = desktop::read_repository_file(text); file && done(*file))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The clipboard as another program reads it (the application, which
    // owns it, answers from its main loop).
    static std::string clipboard() { return test_support::output_of("xclip -o -selection clipboard 2>/dev/null"); }

    static bool wait_for_clipboard(std::string const& expected)
    {
        auto const deadline = std::chrono::steady_clock::now() + kStepLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (clipboard() == expected)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

private:
    platform::GtkShell& m_shell;
    std::filesystem::path m_data_file;
};

bool has_entry(desktop::RepositoryFile const& file, std::string const& spoken, std::string const& replacement)
{
    return std::ranges::any_of(file.dictionary, [&](auto const& entry) { return entry.spoken == spoken && entry.replacement == replacement; });
}

void drive(Driver& page)
{
    ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";

    // Dictionary: add a word, then edit it.
    page.run_in_page(R"JS(
await tab("dictionary");
type(await until(() => document.querySelector('input[placeholder="例如：佐凡"]'), "spoken"), "欧凯");
type(document.querySelector('input[placeholder="例如：Zorvane"]'), "OK");
await settle();
(await until(button("添加词条"), "add")).click();
)JS");
    EXPECT_TRUE(page.wait_for_file([](auto const& file) { return has_entry(file, "欧凯", "OK"); })) << "the added word";

    page.run_in_page(R"JS(
const word = await until(() => [...document.querySelectorAll(".word")].find((li) => li.textContent.includes("欧凯")), "word");
(await until(button("编辑", word), "edit")).click();
await settle();
type(await until(() => { const i = document.querySelector('input[placeholder="例如：Zorvane"]'); return i.value === "OK" && i; }, "editing"), "Okay");
await settle();
(await until(button("保存修改"), "save")).click();
)JS");
    EXPECT_TRUE(page.wait_for_file([](auto const& file) { return file.dictionary.size() == 1 && has_entry(file, "欧凯", "Okay"); })) << "the edited word";

    // A refused edit reaches the page with the repository's own text.
    page.run_in_page(R"JS(
window.__ZORVANE__.invoke("add_dictionary_entry", { spoken: " ", replacement: "x" })
  .catch((text) => window.__ZORVANE__.invoke("add_dictionary_entry", { spoken: "拒绝原因", replacement: text }));
)JS");
    EXPECT_TRUE(page.wait_for_file([](auto const& file) { return has_entry(file, "拒绝原因", "说法和替换文字都不能为空。"); })) << "the error text";

    // Settings: the history limit.
    page.run_in_page(R"JS(
await tab("settings");
type(await until(() => document.querySelector("input.field__control--number"), "limit"), "7");
await settle();
(await until(button("保存设置"), "save settings")).click();
)JS");
    EXPECT_TRUE(page.wait_for_file([](auto const& file) { return file.settings.historyLimit == 7; })) << "the saved settings";

    // History: copy the kept entry, then delete it.
    page.run_in_page(R"JS(
await tab("history");
(await until(() => document.querySelector(".history-item__row"), "history row")).click();
(await until(button("复制整理后"), "copy")).click();
)JS");
    EXPECT_TRUE(Driver::wait_for_clipboard("历史里的一句话。")) << "clipboard holds: " << Driver::clipboard();

    page.run_in_page(R"JS(
const detail = await until(() => document.querySelector(".history-item__detail"), "detail");
(await until(button("删除", detail), "delete history")).click();
)JS");
    EXPECT_TRUE(page.wait_for_file([](auto const& file) { return file.history.empty(); })) << "the deleted history entry";

    // Dictionary again: delete both words.
    page.run_in_page(R"JS(
await tab("dictionary");
for (const spoken of ["欧凯", "拒绝原因"]) {
  const word = await until(() => [...document.querySelectorAll(".word")].find((li) => li.textContent.includes(spoken)), spoken);
  button("删除", word)().click();
  await until(() => ![...document.querySelectorAll(".word")].some((li) => li.textContent.includes(spoken)), "gone");
}
)JS");
    EXPECT_TRUE(page.wait_for_file([](auto const& file) { return file.dictionary.empty(); })) << "the deleted words";
}

TEST(AppCommandsEndToEnd, TheSettingsHistoryAndDictionaryTabsWorkAgainstARealDataFile)
{
    test_support::ScratchDirectory scratch;
    auto const directories = test_support::use_scratch_directories(scratch);
    desktop::RepositoryFile seeded;
    seeded.history.push_back({ .id = "history-1-1", .rawText = "历史里的一句话", .finalText = "历史里的一句话。", .language = "Chinese", .source = "microphone", .timestamp = 1'700'000'000'000 });
    test_support::seed_data_file(directories, seeded);

    auto status = test_support::run_app_in_process({
        .source_root = ZORVANE_SOURCE_ROOT,
        .drive = [&directories](platform::GtkShell& shell) {
            Driver page(shell, directories.data_file());
            drive(page);
        },
    });
    EXPECT_EQ(status, 0);
}

}
