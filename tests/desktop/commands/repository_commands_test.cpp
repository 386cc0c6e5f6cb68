/*
 * Runs the repository commands on an application state built over fake platform services, and
 * checks both the reply and the status events left behind. One table sends the same commands
 * through a poisoned lock and then through a state without a repository; the remaining tests cover
 * stored data, edits, the clipboard and dictionary import. Tests that need stored data write the
 * data file first and start the state afterwards. Import tests set the dialog's answer before the
 * call, because the command takes its path from there.
 */
#include "desktop/commands/repository_commands.h"
#include "desktop/records/result.h"
#include "support/app_fixture.h"

#include "core/fd.h"
#include "desktop/repository/repository_file.h"
#include "support/file_contents.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace desktop {
namespace {

using Run = std::function<std::optional<std::string>(platform::Shell&, AppState&)>;

// Brings replies of different types (settings, lists, counts, reports) to one comparable form, so
// a single table can hold all the commands. Success becomes nullopt, which equals no expected
// text, so a command that succeeds where it should fail is caught by the same comparison.
template<typename T>
std::optional<std::string> error_of(Result<T> const& result)
{
    if (result)
        return std::nullopt;
    return result.error();
}

struct Command {
    char const* name;
    Run run;
    // The text expected when the repository lock is poisoned. The test without a repository
    // ignores it, since there the expected text comes from the open error.
    char const* poisoned;
};

// Every command that takes the repository lock, with arguments that would
// succeed on a healthy repository.
std::vector<Command> repository_commands()
{
    // The text follows the operation, not the lock: the four commands that write the dictionary,
    // import included, share one, while update_settings speaks of the current shortcut settings.
    return {
        { "get_settings", [](platform::Shell&, AppState& s) { return error_of(get_settings(s)); }, "无法读取本地设置。" },
        { "list_history", [](platform::Shell&, AppState& s) { return error_of(list_history(s)); }, "无法读取本地历史。" },
        { "clear_history", [](platform::Shell& a, AppState& s) { return error_of(clear_history(a, s)); }, "无法清空本地历史。" },
        { "delete_history_entry", [](platform::Shell& a, AppState& s) { return error_of(delete_history_entry(a, s, "history-1-1")); }, "无法删除本地历史。" },
        { "list_dictionary", [](platform::Shell&, AppState& s) { return error_of(list_dictionary(s)); }, "无法读取个人词典。" },
        { "add_dictionary_entry", [](platform::Shell& a, AppState& s) { return error_of(add_dictionary_entry(a, s, "欧凯", "OK")); }, "无法保存个人词典。" },
        { "update_dictionary_entry", [](platform::Shell& a, AppState& s) { return error_of(update_dictionary_entry(a, s, "dict-1-1", "欧凯", "OK")); }, "无法保存个人词典。" },
        { "delete_dictionary_entry", [](platform::Shell& a, AppState& s) { return error_of(delete_dictionary_entry(a, s, "dict-1-1")); }, "无法保存个人词典。" },
        { "select_and_import_dictionary", [](platform::Shell& a, AppState& s) { return error_of(select_and_import_dictionary(a, s)); }, "无法保存个人词典。" },
        { "update_settings", [](platform::Shell& a, AppState& s) { return error_of(update_settings(a, s, Settings { .historyLimit = 7 })); }, "无法读取当前快捷键设置。" },
    };
}

class RepositoryCommands : public ::testing::Test {
protected:
    // A file the import dialog answers with.
    std::filesystem::path dictionary_file(std::string const& name, std::string const& content)
    {
        // Binary mode keeps line endings and invalid UTF-8 exactly as given. The stream is a
        // temporary that closes at the end of its statement, so the content is on disk before the
        // path is handed out.
        auto path = f.scratch.path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Lists the message of each status sent through `f`, in order. A message that is not a string
    // becomes "<null>", so it still takes its place in the comparison. Statuses of a fixture local
    // to a test are not seen here.
    std::vector<std::string> status_messages() const
    {
        std::vector<std::string> messages;
        for (auto const& status : f.statuses())
            messages.push_back(status["message"].is_string() ? status["message"].get<std::string>() : "<null>");
        return messages;
    }

    // Must stay above `state`: members are initialised in declaration order and `state` comes from
    // f.start(). Destruction runs the other way, so the test's reference to the state is released
    // before the fixture goes.
    app_test::AppFixture f;
    std::shared_ptr<AppState> state = f.start();
};

TEST_F(RepositoryCommands, APoisonedRepositoryLockGivesEachCommandItsOwnText)
{
    for (auto const& command : repository_commands()) {
        // A fresh fixture for each row, so neither the poisoned lock nor a status can carry over
        // to the next command.
        app_test::AppFixture fixture;
        auto s = fixture.start();
        // Only the import row opens the dialog, but it needs a readable file: a cancelled dialog
        // counts as success and would end the command before the poisoned lock matters.
        fixture.dialog->answer_for_testing(std::optional(dictionary_file("poisoned.txt", "a=>b")));
        s->repository_state.poison_for_testing();
        EXPECT_EQ(command.run(fixture.shell, *s), command.poisoned) << command.name;
        EXPECT_TRUE(fixture.statuses().empty()) << command.name;
    }
}

TEST_F(RepositoryCommands, WithoutARepositoryEveryCommandAnswersWhyItDidNotOpen)
{
    // Two rounds: with a recorded open error each command answers exactly that text, and without
    // one it falls back to the general "not available" text.
    for (std::optional<std::string> open_error : { std::optional<std::string>("无法读取本地数据文件：数据已损坏"), std::optional<std::string>() }) {
        for (auto const& command : repository_commands()) {
            app_test::AppFixture fixture;
            // The next line replaces the whole repository state, so "placeholder" is not expected
            // in any answer. The guard is a temporary released at the end of that statement,
            // before the command needs the same lock.
            auto s = fixture.start_with(RefinementPipeline {}, "placeholder");
            **s->repository_state.lock() = RepositoryState { .repository = std::nullopt, .open_error = open_error };
            fixture.dialog->answer_for_testing(std::optional(dictionary_file("unavailable.txt", "a=>b")));
            EXPECT_EQ(command.run(fixture.shell, *s), open_error.value_or("本地数据仓库不可用。")) << command.name;
        }
    }
}

TEST_F(RepositoryCommands, ReadingCommandsAnswerWhatIsStored)
{
    RepositoryFile file;
    // Differs from the default limit of 100, so a reply made of default settings would not pass.
    file.settings.historyLimit = 42;
    file.dictionary.push_back({ .id = "dict-1-1", .spoken = "欧凯", .replacement = "OK", .createdAt = 1, .updatedAt = 1 });
    // The newer entry comes first, and the comparison below covers order as well as content: the
    // list must come back as it was stored.
    file.history.push_back({ .id = "history-2-2", .recognition = { .finalText = "新" }, .timestamp = 2 });
    file.history.push_back({ .id = "history-1-1", .recognition = { .finalText = "旧" }, .timestamp = 1 });
    app_test::AppFixture fixture;
    // Has to come before start(), which is when the stored data is picked up.
    fixture.write_data_file(file);
    auto s = fixture.start();
    EXPECT_EQ(get_settings(*s), file.settings);
    EXPECT_EQ(list_dictionary(*s), file.dictionary);
    EXPECT_EQ(list_history(*s), file.history);
    EXPECT_TRUE(fixture.statuses().empty());
}

TEST_F(RepositoryCommands, EditsAnswerTheWholeListAndReportThemselvesWhateverTheyFound)
{
    auto added = add_dictionary_entry(f.shell, *state, " 欧凯 ", "OK");
    ASSERT_TRUE(added) << added.error();
    ASSERT_EQ(added->size(), 1U);
    EXPECT_EQ((*added)[0].spoken, "欧凯") << "trimming is the repository's";
    // The id is made when the entry is added, so the later edits have to take it from the reply.
    auto const id = (*added)[0].id;

    auto updated = update_dictionary_entry(f.shell, *state, id, "欧凯", "Okay");
    ASSERT_TRUE(updated);
    EXPECT_EQ((*updated)[0].replacement, "Okay");

    // Deleting an unknown id is a success that answers the unchanged list, unlike updating one,
    // which is refused.
    auto unknown = delete_dictionary_entry(f.shell, *state, "dict-0-0");
    EXPECT_EQ(unknown, *updated) << "an id that matches nothing leaves the list";
    auto deleted = delete_dictionary_entry(f.shell, *state, id);
    EXPECT_EQ(deleted, std::vector<DictionaryEntry> {});

    // Clearing a history that is already empty succeeds too and answers zero removed entries.
    EXPECT_EQ(clear_history(f.shell, *state), 0U);
    EXPECT_EQ(delete_history_entry(f.shell, *state, "history-0-0"), std::vector<HistoryEntry> {});

    // Six successful edits, six messages. The deletion text appears twice because the delete with
    // the unknown id reports itself like the real one, and both history edits report although
    // there was nothing to remove.
    EXPECT_EQ(status_messages(), (std::vector<std::string> { "个人词典已添加。", "个人词典已更新。", "个人词典已删除。", "个人词典已删除。", "本地历史已清空。", "这条历史已删除。" }));
    EXPECT_EQ(f.statuses().back()["dictionaryCount"], 0);
}

TEST_F(RepositoryCommands, HistoryEditsCountAndRemoveTheStoredEntries)
{
    RepositoryFile file;
    file.history.push_back({ .id = "history-2-2", .recognition = { .finalText = "新" }, .timestamp = 2 });
    file.history.push_back({ .id = "history-1-1", .recognition = { .finalText = "旧" }, .timestamp = 1 });
    app_test::AppFixture fixture;
    fixture.write_data_file(file);
    auto s = fixture.start();
    // Two entries are stored and this removes the newer one, so the clear below must answer 1: it
    // counts what it removed itself, not what was there at the start.
    auto remaining = delete_history_entry(fixture.shell, *s, "history-2-2");
    ASSERT_TRUE(remaining);
    ASSERT_EQ(remaining->size(), 1U);
    EXPECT_EQ((*remaining)[0].id, "history-1-1");
    EXPECT_EQ(clear_history(fixture.shell, *s), 1U);
    EXPECT_EQ(fixture.statuses().back()["historyCount"], 0);
}

TEST_F(RepositoryCommands, ARefusedEditPassesTheRepositoryTextOnAndReportsNothing)
{
    // Two spaces are not empty as typed but are once trimmed, so the entry is refused.
    EXPECT_EQ(add_dictionary_entry(f.shell, *state, "  ", "OK").error(), "说法和替换文字都不能为空。");
    EXPECT_EQ(update_dictionary_entry(f.shell, *state, "dict-9-9", "a", "b").error(), "找不到要编辑的词典条目。");
    EXPECT_TRUE(f.statuses().empty());
}

TEST_F(RepositoryCommands, APoisonedHostLockOnlyLosesTheStatusLine)
{
    // Only the Host is poisoned. The edit goes through the repository's own lock, so the reply and
    // the stored entry survive and just the status event is lost.
    state->host.poison_for_testing();
    auto added = add_dictionary_entry(f.shell, *state, "欧凯", "OK");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->size(), 1U);
    EXPECT_EQ(list_dictionary(*state)->size(), 1U) << "the edit is stored";
    EXPECT_TRUE(f.statuses().empty());
}

TEST_F(RepositoryCommands, CopyHistoryTextCopiesWithoutPastingAndTouchesNothingElse)
{
    auto copied = copy_history_text(f.shell, "  第一行\n第二行");
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, (InsertionOutcome { .state = InsertionState::CopiedOnly, .message = "已复制到剪贴板；手动识别不会自动粘贴。" }));
    // The leading spaces and the line break are still there: the text is checked for being blank
    // but is not trimmed before it is written.
    EXPECT_EQ(f.clipboard->text_for_testing(), "  第一行\n第二行");

    // Spaces and a line break alone count as empty. The write count below stays at 1, from the
    // first copy.
    EXPECT_EQ(copy_history_text(f.shell, " \n ").error(), "识别结果为空，没有写入剪贴板。");
    EXPECT_EQ(f.clipboard->writes_for_testing().size(), 1U) << "a blank text leaves the clipboard alone";

    // The cause given here does not appear in the answer, which has a fixed text for a failed
    // clipboard write.
    f.clipboard->fail_writes_for_testing("selection owner refused");
    EXPECT_EQ(copy_history_text(f.shell, "你好").error(), "识别完成，但无法写入系统剪贴板。");

    EXPECT_TRUE(f.statuses().empty());
    // Pasting would need key events or the activation of another application, so both records must
    // stay empty.
    EXPECT_TRUE(f.keys.events_for_testing().empty());
    EXPECT_TRUE(f.workspace->activations_for_testing().empty());
}

TEST_F(RepositoryCommands, ImportShowsOneDialogForTextAndCsvFiles)
{
    // No answer was set on the dialog, which then acts as cancelled. That is a successful reply
    // with `cancelled` set, not an error.
    auto report = select_and_import_dictionary(f.shell, *state);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (ImportReport { .imported = 0, .skipped = 0, .cancelled = true, .errors = {} }));
    EXPECT_TRUE(f.statuses().empty()) << "a cancelled dialog sends no status";

    auto const requests = f.dialog->requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].title, "导入个人词典");
    // Both extensions sit in one filter, so text and CSV files can be chosen without switching
    // between filters.
    ASSERT_EQ(requests[0].filters.size(), 1U);
    EXPECT_EQ(requests[0].filters[0].name, "词典文本");
    EXPECT_EQ(requests[0].filters[0].extensions, (std::vector<std::string> { "txt", "csv" }));
}

// One import with its expected outcome. The file name belongs to the case because its extension
// decides how the content is read: "a,b" is an entry in CSV but a bad line in text. Report fields
// left out keep their defaults.
struct ImportCase {
    char const* name;
    std::string file_name;
    std::string content;
    ImportReport report;
    char const* summary;
};

TEST_F(RepositoryCommands, ImportReadsTheChosenFileAndSummarisesTheReport)
{
    for (auto const& c : std::initializer_list<ImportCase> {
             { "text", "words.txt", "欧凯=>OK\ngpt\tGPT\n", { .imported = 2 }, "已导入 2 条词典，跳过 0 条。" },
             { "CSV in capitals", "WORDS.CSV", "spoken,replacement\n\"a,b\",c\n", { .imported = 1, .skipped = 1 }, "已导入 1 条词典，跳过 1 条。" },
             { "no extension reads as text", "words", "a,b\nx=>y", { .imported = 1, .errors = { "第 1 行格式错误：请使用 spoken<TAB>replacement 或 spoken=>replacement。" } },
                 "已导入 1 条词典，跳过 0 条，1 条需要检查。" },
             { "a hidden file has no extension", ".csv", "a,b", { .errors = { "第 1 行格式错误：请使用 spoken<TAB>replacement 或 spoken=>replacement。" } },
                 "已导入 0 条词典，跳过 0 条，1 条需要检查。" },
             { "all skipped", "again.txt", "spoken=>replacement\n\n", { .skipped = 2 }, "已导入 0 条词典，跳过 2 条。" },
         }) {
        app_test::AppFixture fixture;
        auto s = fixture.start();
        auto path = fixture.scratch.path() / c.file_name;
        std::ofstream(path, std::ios::binary) << c.content;
        fixture.dialog->answer_for_testing(std::optional(path));
        auto report = select_and_import_dictionary(fixture.shell, *s);
        ASSERT_TRUE(report) << c.name << ": " << report.error();
        EXPECT_EQ(*report, c.report) << c.name;
        auto statuses = fixture.statuses();
        ASSERT_EQ(statuses.size(), 1U) << c.name;
        EXPECT_EQ(statuses[0]["message"], c.summary) << c.name;
        // Holds because each case starts with an empty dictionary, so the total equals what was
        // just imported.
        EXPECT_EQ(statuses[0]["dictionaryCount"], c.report.imported) << c.name;
    }
}

TEST_F(RepositoryCommands, AFileThatCannotBeReadIsReportedWithoutAStatus)
{
    f.dialog->answer_for_testing(std::optional(f.scratch.path() / "missing.txt"));
    EXPECT_EQ(select_and_import_dictionary(f.shell, *state).error(), "无法读取词典文件：No such file or directory");
    // The byte E9 opens a three-byte sequence in UTF-8, but the "=" after it cannot continue one,
    // so the file is refused as a whole.
    f.dialog->answer_for_testing(std::optional(dictionary_file("latin1.txt", "caf\xE9=>cafe")));
    EXPECT_EQ(select_and_import_dictionary(f.shell, *state).error(), "无法读取词典文件：stream did not contain valid UTF-8");
    // A failure of the dialog itself is passed on word for word, without the prefix that the two
    // file errors carry.
    f.dialog->answer_for_testing(std::unexpected(core::Error::message("对话框已关闭")));
    EXPECT_EQ(select_and_import_dictionary(f.shell, *state).error(), "对话框已关闭");
    EXPECT_TRUE(f.statuses().empty());
    EXPECT_EQ(list_dictionary(*state)->size(), 0U);
}

// A file larger than any dictionary is refused, in Chinese, before it is
// read whole: by its size when it is a regular file, after the cap when it
// is a pipe that keeps giving. Nothing is stored and no status is sent.
TEST_F(RepositoryCommands, AFileOverTheSizeCapIsRefusedAndChangesNothing)
{
    // One entry is stored first, so that "unchanged" is measured against real content and not
    // against an empty dictionary.
    ASSERT_TRUE(add_dictionary_entry(f.shell, *state, "欧凯", "OK"));
    auto const data_file = f.data_dir() / kDataFileName;
    auto const stored = test_support::read_file(data_file);
    ASSERT_TRUE(stored);
    // The add above has already sent a status, so the check at the end compares with this count,
    // not with zero.
    auto const statuses_before = f.statuses().size();

    auto const oversized = dictionary_file("huge.txt", "a=>b\n");
    // Growing the file fills it with zero bytes, which gives a size one byte over the cap without
    // writing that much content.
    std::filesystem::resize_file(oversized, kMaxDictionaryFileBytes + 1);
    f.dialog->answer_for_testing(std::optional(oversized));
    auto const from_file = select_and_import_dictionary(f.shell, *state);
    ASSERT_FALSE(from_file) << "imported " << from_file->imported << " entries";
    EXPECT_EQ(from_file.error(), kDictionaryFileTooLargeText);

    auto const fifo = f.scratch.path() / "endless.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Needs its own thread: opening a pipe for writing waits for a reader, and the reader is the
    // import running on the test's thread.
    std::thread writer([&] {
        // Blocks until the import opens the pipe; gives up once the import
        // has closed it (a write then fails with EPIPE).
        core::Fd out(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
        // Line breaks are valid blank lines, so without the cap the import would succeed with a
        // large skipped count. The loop offers more than the cap plus one block, so the reader
        // meets the limit before the end of the data.
        std::string const block(64 * 1024, '\n');
        for (std::size_t sent = 0; out && sent <= kMaxDictionaryFileBytes + block.size(); sent += block.size()) {
            if (::write(out.get(), block.data(), block.size()) < 0)
                break;
        }
    });
    f.dialog->answer_for_testing(std::optional(fifo));
    auto const from_pipe = select_and_import_dictionary(f.shell, *state);
    // Lets the writer go if the import never opened the pipe.
    core::Fd unblock(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // Joined before the assertion, which returns from the test when it fails; destroying a thread
    // that is still joinable would end the whole process.
    writer.join();
    ASSERT_FALSE(from_pipe) << "imported " << from_pipe->skipped << " blank lines";
    EXPECT_EQ(from_pipe.error(), kDictionaryFileTooLargeText);

    EXPECT_EQ(f.statuses().size(), statuses_before) << "a refusal sends no status";
    EXPECT_EQ(list_dictionary(*state)->size(), 1U);
    EXPECT_EQ(test_support::read_file(data_file), stored);

    // The cap itself is still read.
    auto const at_cap = dictionary_file("at-cap.txt", "gpt=>GPT\n");
    // Exactly the cap, one byte less than the first file refused above. The zero bytes follow the
    // line break and so stay apart from the entry; only the imported count is checked.
    std::filesystem::resize_file(at_cap, kMaxDictionaryFileBytes);
    f.dialog->answer_for_testing(std::optional(at_cap));
    auto const report = select_and_import_dictionary(f.shell, *state);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->imported, 1U);
}

// Millions of bad lines make a reply of the first messages and a count,
// and the summary counts them all.
TEST_F(RepositoryCommands, ManyBadLinesAreCountedNotAllListed)
{
    std::string content;
    for (int i = 0; i < 100'000; ++i)
        content += "bad\n";
    f.dialog->answer_for_testing(std::optional(dictionary_file("bad.txt", content)));
    auto const report = select_and_import_dictionary(f.shell, *state);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->errors.size(), kMaxListedImportErrors);
    // Listed and unlisted errors together make up the 100,000 lines, so none is lost between the
    // two.
    EXPECT_EQ(report->more_errors, 100'000 - kMaxListedImportErrors);
    auto const statuses = f.statuses();
    ASSERT_EQ(statuses.size(), 1U);
    EXPECT_EQ(statuses[0]["message"], "已导入 0 条词典，跳过 0 条，100000 条需要检查。");
}

TEST(FileNameExtension, ThePartAfterTheLastDotUnlessTheOnlyDotStartsTheName)
{
    struct Case {
        char const* name;
        std::optional<std::string> extension;
    };
    // The last dot counts, so "a.b.CSV" gives "CSV" with its case kept. A lone leading dot gives
    // no extension, while ".hidden.csv" has a second dot and gives "csv". "trailing." has an
    // extension that is empty, which is not the same as having none.
    for (auto const& c : std::initializer_list<Case> {
             { "words.txt", "txt" }, { "a.b.CSV", "CSV" }, { "words", std::nullopt }, { ".csv", std::nullopt },
             { ".hidden.csv", "csv" }, { "trailing.", "" }, { "词典.文本", "文本" },
         }) {
        EXPECT_EQ(file_name_extension(c.name), c.extension) << c.name;
    }
}

}
}
