// The application as `main` starts it (the GTK shell, the embedded pages,
// the Linux services, the real commands), with its data in scratch XDG
// directories. A driver thread works the settings, history and dictionary
// tabs of the main page as a user would, by clicking and typing in the
// page, and reads the outcome where the user would find it: the data file
// and the clipboard.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "desktop/repository/repository_file.h"
#include "support/command_output.h"
#include "support/in_process_app.h"
#include "support/file_contents.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"

#include <fstream>
#include <functional>

namespace {

// The data file as the user's edits leave it.
class DataFile {
public:
    explicit DataFile(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    // Waits until the file holds what `done` looks for.
    bool wait_for(std::function<bool(desktop::RepositoryFile const&)> const& done) const
    {
        return test_support::wait_until([&] {
            auto file = desktop::read_repository_file(test_support::read_file(m_path).value_or(""));
            return file && done(*file);
        });
    }

private:
    std::filesystem::path m_path;
};

bool has_entry(desktop::RepositoryFile const& file, std::string const& spoken, std::string const& replacement)
{
    return std::ranges::any_of(file.dictionary, [&](auto const& entry) { return entry.spoken == spoken && entry.replacement == replacement; });
}

void drive(test_support::PageDriver& page, DataFile const& data)
{
    ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";

    // Dictionary: add a word, then edit it.
    page.run(R"JS(
await tab("dictionary");
type(await until(() => document.querySelector('input[placeholder="例如：佐凡"]'), "spoken"), "欧凯");
type(document.querySelector('input[placeholder="例如：Zorvane"]'), "OK");
await settle();
(await until(button("添加词条"), "add")).click();
)JS");
    EXPECT_TRUE(data.wait_for([](auto const& file) { return has_entry(file, "欧凯", "OK"); })) << "the added word";

    page.run(R"JS(
const word = await until(() => [...document.querySelectorAll(".word")].find((li) => li.textContent.includes("欧凯")), "word");
(await until(button("编辑", word), "edit")).click();
await settle();
type(await until(() => { const i = document.querySelector('input[placeholder="例如：Zorvane"]'); return i.value === "OK" && i; }, "editing"), "Okay");
await settle();
(await until(button("保存修改"), "save")).click();
)JS");
    EXPECT_TRUE(data.wait_for([](auto const& file) { return file.dictionary.size() == 1 && has_entry(file, "欧凯", "Okay"); })) << "the edited word";

    // A refused edit reaches the page with the repository's own text.
    page.run(R"JS(
window.__ZORVANE__.invoke("add_dictionary_entry", { spoken: " ", replacement: "x" })
  .catch((text) => window.__ZORVANE__.invoke("add_dictionary_entry", { spoken: "拒绝原因", replacement: text }));
)JS");
    EXPECT_TRUE(data.wait_for([](auto const& file) { return has_entry(file, "拒绝原因", "说法和替换文字都不能为空。"); })) << "the error text";

    // Settings: the history limit.
    page.run(R"JS(
await tab("settings");
type(await until(() => document.querySelector("input.field__control--number"), "limit"), "7");
await settle();
(await until(button("保存设置"), "save settings")).click();
)JS");
    EXPECT_TRUE(data.wait_for([](auto const& file) { return file.settings.historyLimit == 7; })) << "the saved settings";

    // History: copy the kept entry, then delete it.
    page.run(R"JS(
await tab("history");
(await until(() => document.querySelector(".history-item__row"), "history row")).click();
(await until(button("复制整理后"), "copy")).click();
)JS");
    EXPECT_TRUE(test_support::wait_until([] { return test_support::clipboard_text() == "历史里的一句话。"; })) << "clipboard holds: " << test_support::clipboard_text();

    page.run(R"JS(
const detail = await until(() => document.querySelector(".history-item__detail"), "detail");
(await until(button("删除", detail), "delete history")).click();
)JS");
    EXPECT_TRUE(data.wait_for([](auto const& file) { return file.history.empty(); })) << "the deleted history entry";

    // Dictionary again: delete both words.
    page.run(R"JS(
await tab("dictionary");
for (const spoken of ["欧凯", "拒绝原因"]) {
  const word = await until(() => [...document.querySelectorAll(".word")].find((li) => li.textContent.includes(spoken)), spoken);
  button("删除", word)().click();
  await until(() => ![...document.querySelectorAll(".word")].some((li) => li.textContent.includes(spoken)), "gone");
}
)JS");
    EXPECT_TRUE(data.wait_for([](auto const& file) { return file.dictionary.empty(); })) << "the deleted words";
}

std::size_t count_of(std::string const& text, std::string const& line)
{
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++count;
    return count;
}

// With the command log on, a call the page makes once is one line, however
// it runs: on one lane, in two parts on both, as a task, or refused.
TEST(AppCommandsEndToEnd, TheCommandLogWritesOneLinePerCall)
{
    test_support::ScratchHome home;
    ::setenv("ZORVANE_LOG", "commands", 1);
    testing::internal::CaptureStderr();
    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";
        page.run(R"JS(
const call = (command, args) => window.__ZORVANE__.invoke(command, args ?? {}).catch(() => null);
await Promise.all([
  call("list_history"),
  call("get_settings"),
  call("add_dictionary_entry", { spoken: "欧凯", replacement: "OK" }),
  call("add_dictionary_entry", { spoken: " ", replacement: "x" }),
  call("shutdown_worker"),
]);
)JS");
    });
    auto const log = testing::internal::GetCapturedStderr();
    ::unsetenv("ZORVANE_LOG");
    EXPECT_EQ(status, 0);
    for (auto const* line : {
             "zorvane: main list_history answered\n",
             "zorvane: main get_settings answered\n",
             "zorvane: main add_dictionary_entry answered\n",
             "zorvane: main add_dictionary_entry rejected: 说法和替换文字都不能为空。\n",
             "zorvane: main shutdown_worker answered\n",
         }) {
        EXPECT_EQ(count_of(log, line), 1U) << line << "in the program's output:\n" << log;
    }
}

TEST(AppCommandsEndToEnd, TheSettingsHistoryAndDictionaryTabsWorkAgainstARealDataFile)
{
    test_support::ScratchHome home;
    std::filesystem::create_directories(home.data_dir());
    desktop::RepositoryFile seeded;
    seeded.history.push_back({ .id = "history-1-1", .recognition = { .finalText = "历史里的一句话。", .rawText = "历史里的一句话", .language = "Chinese", .source = "microphone" }, .timestamp = 1'700'000'000'000 });
    std::ofstream(home.data_dir() / desktop::kDataFileName, std::ios::binary) << *desktop::write_repository_file(seeded);

    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        drive(page, DataFile(home.data_dir() / desktop::kDataFileName));
    });
    EXPECT_EQ(status, 0);
}

}
