// The application as `main` starts it, claiming its data directory with the
// Linux single-instance lock, on a data directory that is a read-only mount
// holding a readable data file (run under tests/support/with-private-mounts.sh,
// so the mount is this test's alone). A driver thread reads the main page as
// the user sees it: the history and the dictionary are there, every page
// says that the directory cannot be written, and a change is refused with
// that reason while the file stays as it was.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "desktop/repository/repository_file.h"
#include "platform/linux/linux_single_instance.h"
#include "support/file_contents.h"
#include "support/in_process_app.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

std::string text_of(test_support::PageDriver& page, std::string const& body)
{
    auto answer = page.ask(body);
    if (!answer)
        return "(the page failed: " + answer.error() + ")";
    return answer->is_string() ? answer->get<std::string>() : answer->dump();
}

desktop::HistoryEntry entry(std::string id, std::string text, std::uint64_t timestamp)
{
    return {
        .id = std::move(id),
        .recognition = { .finalText = text, .rawText = text, .language = "Chinese", .source = "麦克风 · 实时" },
        .timestamp = timestamp,
    };
}

// The directory as a read-only bind mount of itself, for as long as this
// lives; empty `failure` when it was made.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(fs::path directory)
        : m_directory(std::move(directory))
    {
        auto const quoted = "'" + m_directory.string() + "'";
        if (std::system(("mount --bind " + quoted + " " + quoted).c_str()) != 0) {
            failure = "mount --bind failed (run under tests/support/with-private-mounts.sh, as root)";
            return;
        }
        m_mounted = true;
        if (std::system(("mount -o remount,bind,ro " + quoted).c_str()) != 0)
            failure = "the remount as read-only failed";
    }
    ReadOnlyMount(ReadOnlyMount const&) = delete;
    ReadOnlyMount& operator=(ReadOnlyMount const&) = delete;
    ~ReadOnlyMount()
    {
        if (m_mounted)
            (void)std::system(("umount '" + m_directory.string() + "'").c_str());
    }

    std::string failure;

private:
    fs::path m_directory;
    bool m_mounted { false };
};

void drive(test_support::PageDriver& page, std::string const& reason)
{
    ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";

    auto const warning = text_of(page, R"JS(return (await until(() => document.querySelector(".data-warning"), "data warning")).textContent;)JS");
    EXPECT_TRUE(warning.starts_with("本地数据提示：" + reason)) << warning;
    EXPECT_EQ(text_of(page, R"JS(return document.querySelector('[data-tab="history"] .tab__badge')?.textContent ?? "none";)JS"), "2");
    EXPECT_EQ(text_of(page, R"JS(return document.querySelector('[data-tab="dictionary"] .tab__badge')?.textContent ?? "none";)JS"), "1");

    // The stored entries, newest first, where the tab used to say it could
    // not read them.
    auto const history = text_of(page, R"JS(
await tab("history");
await until(() => document.querySelector(".history-item") || document.querySelector(".empty"), "history");
return JSON.stringify({ items: [...document.querySelectorAll(".history-item__text")].map((item) => item.textContent), empty: document.querySelector(".empty")?.textContent ?? null, warning: document.querySelector(".data-warning")?.textContent ?? null });
)JS");
    EXPECT_EQ(history, R"({"items":["第二条听写","第一条听写"],"empty":null,"warning":")" + warning + R"("})");
    auto const dictionary = text_of(page, R"JS(
await tab("dictionary");
await until(() => document.querySelector(".word, .empty"), "dictionary");
return JSON.stringify({ words: [...document.querySelectorAll(".word")].map((word) => word.querySelector(".word__spoken").textContent + "→" + word.querySelector(".word__replacement").textContent), empty: document.querySelector(".empty")?.textContent ?? null });
)JS");
    EXPECT_EQ(dictionary, R"({"words":["左文→佐文"],"empty":null})");

    // A change is refused with the reason, and nothing is counted.
    auto const refused = text_of(page, R"JS(
try {
  await window.__ZORVANE__.invoke("add_dictionary_entry", { spoken: "新说法", replacement: "新写法" });
  return "stored";
} catch (error) {
  const status = await window.__ZORVANE__.invoke("get_status", {});
  return String(error) + " | " + status.dictionaryCount + " | " + status.persistenceMessage;
}
)JS");
    EXPECT_EQ(refused, reason + " | 1 | " + reason);
}

TEST(ReadOnlyDataEndToEnd, AReadOnlyDataDirectoryIsShownAndSaysChangesCannotBeSaved)
{
    test_support::ScratchHome home;
    desktop::RepositoryFile seeded;
    seeded.settings.textRefinerProvider = desktop::TextRefinerProvider::LocalRules;
    seeded.history = { entry("history-2-2", "第二条听写", 1765000002000), entry("history-1-1", "第一条听写", 1765000001000) };
    seeded.dictionary = { { .id = "dictionary-1-3", .spoken = "左文", .replacement = "佐文", .createdAt = 1765000000000, .updatedAt = 1765000000000 } };
    test_support::seed_data_file(home.data_dir(), seeded);
    auto const data_file = home.data_dir() / desktop::kDataFileName;
    auto const bytes = test_support::read_file(data_file);
    ::unsetenv("ZORVANE_MODEL_PATH");

    ReadOnlyMount mount(home.data_dir());
    ASSERT_EQ(mount.failure, "");
    std::string const reason = "无法写入 Zorvane 本地数据目录 " + home.data_dir().string() + "：Read-only file system；本地数据只能查看，改动无法保存。";

    platform::LinuxSingleInstance instances;
    auto status = test_support::run_app_in_process({
        .drive = [&](platform::GtkShell& shell) {
            test_support::PageDriver page(shell);
            drive(page, reason);
        },
        .single_instance = &instances,
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test_support::read_file(data_file), bytes) << "the data file is left as it was";
}

}
