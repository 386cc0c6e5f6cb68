/*
 * Runs JsonRepository against real files in a scratch directory and checks both what it holds in
 * memory and what it leaves on disk. A typical test opens the repository, changes it, then opens a
 * second one on the same directory to see what a restart would load. Tests of damaged input place
 * the file by hand before opening, and compare its bytes afterwards to prove that a refused file
 * is not overwritten. Status failures that a real disk will not produce on demand come from
 * FailingFileOps through open_for_testing. The last test covers RepositoryState, which keeps
 * either the opened repository or the text of the error.
 */
#include "desktop/repository/json_repository.h"
#include "desktop/repository/repository_state.h"

#include "desktop/repository/failing_file_ops.h"
#include "desktop/repository/repository_test_support.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using desktop::JsonRepository;
using desktop::RepositoryFile;
using desktop::Settings;
using test_support::history_entry;
using test_support::names_in;
using test_support::read_file;
using test_support::write_file;

// The data directory is one level below the scratch directory and does not exist at first, so
// opening has to create it. Each test gets its own fixture object and with it its own scratch
// directory.
class Repository : public testing::Test {
protected:
    std::filesystem::path directory() const { return m_scratch.path() / "data"; }
    std::filesystem::path data_file() const { return directory() / "zorvane-data.json"; }

    // For tests in which opening must succeed; the error text is added to the test output if it
    // does not. Tests that expect a refusal call JsonRepository::open themselves.
    JsonRepository open()
    {
        auto opened = JsonRepository::open(directory());
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().text());
        return std::move(*opened);
    }

    // What a fresh start would see of the data file.
    RepositoryFile reopened()
    {
        // The temporary repository is gone after this line, so the result is a copy taken from it.
        // It reflects the disk alone and shares nothing with a repository the test still holds.
        return open().file();
    }

    // Puts text in place as the data file, replacing an earlier one. Must run before the open that
    // is to read it, since a repository already open is not told of the change.
    void store(std::string const& text)
    {
        std::filesystem::create_directories(directory());
        write_file(data_file(), text);
    }

    test_support::ScratchDirectory m_scratch;
};

TEST_F(Repository, OpensWithDefaultsAndWritesNothingUntilTheFirstChange)
{
    // Three missing levels, so opening must create the parents as well as the last directory.
    auto repository = JsonRepository::open(m_scratch.path() / "a" / "b" / "data");
    ASSERT_TRUE(repository);
    EXPECT_EQ(repository->file(), RepositoryFile {});
    EXPECT_EQ(repository->path(), (m_scratch.path() / "a" / "b" / "data" / "zorvane-data.json").string());
    EXPECT_TRUE(std::filesystem::is_directory(m_scratch.path() / "a" / "b" / "data"));
    // The directory exists but is empty: defaults live in memory until something changes.
    EXPECT_TRUE(names_in(m_scratch.path() / "a" / "b" / "data").empty());

    ASSERT_TRUE(repository->record_history(history_entry("history-1-1")));
    auto written = read_file(repository->path());
    ASSERT_TRUE(written);
    // Pins the head, the middle and the end of the layout: two-space indentation, an empty list
    // kept on one line as [], and no newline after the last brace.
    EXPECT_TRUE(written->starts_with("{\n  \"version\": 1,\n  \"settings\": {\n"));
    EXPECT_NE(written->find("\n  \"dictionary\": [],\n  \"history\": [\n"), std::string::npos);
    EXPECT_TRUE(written->ends_with("\n  ]\n}"));
    // The data file must be the sole name left, so any helper file used while writing has to be
    // gone once the change returns.
    EXPECT_EQ(names_in(m_scratch.path() / "a" / "b" / "data"), std::vector<std::string> { "zorvane-data.json" });
}

TEST_F(Repository, ExistingDirectoryAndFileAreReadAsStored)
{
    // Both values would be altered by update_settings, which trims words and drops repeats.
    // Reading must leave them as they are: the limit stays 0 and " Um " keeps its blanks beside
    // "um".
    store(R"({"version":1,"settings":{"historyLimit":0,"fillerWords":[" Um ","um"]},"dictionary":[],"history":[]})");
    auto repository = open();
    EXPECT_EQ(repository.file().settings.historyLimit, 0u);
    EXPECT_EQ(repository.file().settings.fillerWords, (std::vector<std::string> { " Um ", "um" }));
}

// One damaged file and the end of the message it causes. The fixed opening words and the path are
// put in front by the loop, because the scratch path differs between runs.
struct OpenFailure {
    char const* name;
    std::string content;
    std::string message_after_path;
};

TEST_F(Repository, DamagedOrForeignFilesAreReportedAndLeftAlone)
{
    // The column shows where the reader noticed the fault. The document without history is 43
    // characters long, and the missing key is reported at column 43, its closing brace, since
    // until then the key could still have come.
    OpenFailure const cases[] = {
        { "zero bytes", "", "EOF while parsing a value at line 1 column 0" },
        { "missing history", R"({"version":1,"settings":{},"dictionary":[]})", "missing field `history` at line 1 column 43" },
        { "history entry without timestamp",
            R"({"version":1,"settings":{},"dictionary":[],"history":[{"id":"h","rawText":"r","finalText":"f","language":"l","source":"s","latencySeconds":1,"wasCleaned":false}]})",
            "missing field `timestamp` at line 1 column 160" },
    };
    for (auto const& c : cases) {
        store(c.content);
        auto opened = JsonRepository::open(directory());
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().text(), "本地数据文件已损坏，未覆盖原文件 " + data_file().string() + "：" + c.message_after_path) << c.name;
        // The bytes must be the same and no second file may appear, so a refused file is neither
        // repaired, renamed nor copied aside.
        EXPECT_EQ(read_file(data_file()), c.content) << c.name;
        EXPECT_EQ(names_in(directory()), std::vector<std::string> { "zorvane-data.json" }) << c.name;
    }
}

TEST_F(Repository, OtherVersionsAreRefused)
{
    // One version above the supported 1 and one below. The rest of the document is complete, so
    // the version number is the sole reason left for refusing it.
    for (int version : { 2, 0 }) {
        std::string content = R"({"version":)" + std::to_string(version) + R"(,"settings":{},"dictionary":[],"history":[]})";
        store(content);
        auto opened = JsonRepository::open(directory());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().text(),
            "本地数据文件版本 " + std::to_string(version) + " 不受支持（当前版本为 1），原文件未改动：" + data_file().string());
        EXPECT_EQ(read_file(data_file()), content);
    }
}

TEST_F(Repository, UnreadableFilesGiveTheReadMessage)
{
    std::filesystem::create_directories(directory());
    // The byte FF cannot occur in UTF-8. The failure belongs to reading, not parsing, so the
    // message is the one for an unreadable file rather than the one for a damaged file.
    write_file(data_file(), "{\"version\":1,\"x\":\"\xFF\"}");
    auto opened = JsonRepository::open(directory());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "无法读取本地数据文件 " + data_file().string() + "：stream did not contain valid UTF-8");

    // A directory takes the file's name. The path exists, so it must not count as a missing file
    // and start from the defaults; reading it then fails with the system's own text.
    std::filesystem::remove(data_file());
    std::filesystem::create_directory(data_file());
    opened = JsonRepository::open(directory());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "无法读取本地数据文件 " + data_file().string() + "：Is a directory");
}

TEST_F(Repository, DirectoryThatCannotBeMade)
{
    // A regular file stands in the way in two places. As a parent of the wanted directory it gives
    // "Not a directory"; as the wanted directory itself it gives "File exists".
    write_file(m_scratch.path() / "blocker", "x");
    auto under_file = JsonRepository::open(m_scratch.path() / "blocker" / "data");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().text(), "无法创建 Zorvane 本地数据目录 " + (m_scratch.path() / "blocker" / "data").string() + "：Not a directory");

    auto is_file = JsonRepository::open(m_scratch.path() / "blocker");
    ASSERT_FALSE(is_file);
    EXPECT_EQ(is_file.error().text(), "无法创建 Zorvane 本地数据目录 " + (m_scratch.path() / "blocker").string() + "：File exists");
}

// Only a path that does not exist means "no data yet"; a status query that
// fails for any other reason must not let the defaults replace the file.
TEST_F(Repository, OnlyAMissingFileStartsFromTheDefaults)
{
    store(R"({"version":1,"settings":{"historyLimit":7},"dictionary":[],"history":[]})");
    struct Case {
        int code;
        bool opens_with_defaults;
    };
    // ENOENT says the name is missing, and ENOTDIR that a parent is not a directory, so in both
    // cases no file can be there. The other four leave open whether a file exists, and opening
    // must fail with the text of that errno.
    for (auto [code, opens_with_defaults] : { Case { ENOENT, true }, Case { ENOTDIR, true }, Case { EACCES, false }, Case { EIO, false },
             Case { ENOMEM, false }, Case { ELOOP, false } }) {
        test_support::FailingFileOps ops;
        // The suffix confines the failure to the data file, so a status query on the directory
        // still gets its real answer.
        ops.fail_at(test_support::FileStep::Status, code, "zorvane-data.json");
        auto opened = JsonRepository::open_for_testing(directory(), ops);
        if (opens_with_defaults) {
            ASSERT_TRUE(opened) << code;
            EXPECT_EQ(opened->file(), RepositoryFile {}) << code;
        } else {
            ASSERT_FALSE(opened) << code;
            EXPECT_EQ(opened.error().text(), "无法读取本地数据文件 " + data_file().string() + "：" + core::Error::from_errno(code).text());
        }
    }
    // A real file with the limit 7 was present throughout. Reading 7 back shows that the opens
    // which started from defaults did not write them over it.
    EXPECT_EQ(reopened().settings.historyLimit, 7u);
}

TEST_F(Repository, UnknownTopLevelKeysDisappearAtTheNextChange)
{
    // The unknown key does not stop the file from opening. It has no place in the record in
    // memory, so the next change, which writes the file from that record, leaves it out.
    store(R"({"version":1,"settings":{},"dictionary":[],"history":[],"legacy":{"a":1}})");
    auto repository = open();
    ASSERT_TRUE(repository.add_dictionary("欧凯", "OK"));
    EXPECT_EQ(read_file(data_file())->find("legacy"), std::string::npos);
}

TEST_F(Repository, RecordHistoryNewestFirstWithinTheLimit)
{
    auto repository = open();
    Settings settings;
    // Four entries against a limit of 3: each goes to the front and the surplus falls off the
    // back, so h1 is the one lost and h4, h3, h2 remain.
    settings.historyLimit = 3;
    ASSERT_TRUE(repository.update_settings(settings));
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(repository.record_history(history_entry("h" + std::to_string(i))), true);
    std::vector<std::string> ids;
    for (auto const& entry : reopened().history)
        ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string> { "h4", "h3", "h2" }));
    // Memory and disk must agree after the cut, not just hold the same ids.
    EXPECT_EQ(repository.file(), reopened());
}

TEST_F(Repository, StoredLimitsOutsideTheRangeAreBoundedWhenApplied)
{
    struct Case {
        std::uint64_t stored;
        std::size_t records;
        std::size_t kept;
    };
    // The limit in use is bounded to 1 at the low end and 500 at the high end. A stored 0 with
    // entries h0 to h2 keeps h2 alone. A stored 900 with h0 to h519 keeps 500, so the oldest one
    // left is h20, from 520 - 500.
    for (auto [stored, records, kept] : { Case { 0, 3, 1 }, Case { 900, 520, 500 } }) {
        // All but the last entry are stored by hand, as an older run with
        // a higher limit may have left them.
        RepositoryFile file;
        file.settings.historyLimit = stored;
        // Inserting at the front keeps the newest first, the order record_history itself produces.
        // Stopping one short leaves the last entry for the repository to record, and that is what
        // sets off the cut.
        for (std::size_t i = 0; i + 1 < records; ++i)
            file.history.insert(file.history.begin(), history_entry("h" + std::to_string(i)));
        // The second case starts without the first one's directory.
        std::filesystem::remove_all(directory());
        store(*desktop::write_repository_file(file));
        auto repository = open();
        // Opening does not cut the history, so this call has to succeed before the sizes below are
        // checked.
        ASSERT_TRUE(repository.record_history(history_entry("h" + std::to_string(records - 1))));
        EXPECT_EQ(repository.file().history.size(), kept) << stored;
        EXPECT_EQ(repository.file().history.front().id, "h" + std::to_string(records - 1));
        EXPECT_EQ(repository.file().history.back().id, "h" + std::to_string(records - kept));
        // The stored limit itself stays as it was read.
        EXPECT_EQ(reopened().settings.historyLimit, stored);
    }
}

TEST_F(Repository, HistorySwitchedOffWritesNothing)
{
    auto repository = open();
    Settings settings;
    settings.historyEnabled = false;
    ASSERT_TRUE(repository.update_settings(settings));
    // Taken after update_settings has written, so the later comparison is between two real
    // contents and not between two missing files.
    auto before = read_file(data_file());
    // Comparing with false asks for a successful call that recorded nothing; an error would not
    // compare equal.
    EXPECT_EQ(repository.record_history(history_entry("h")), false);
    EXPECT_EQ(repository.snapshot(std::nullopt).history_count, 0u);
    EXPECT_EQ(read_file(data_file()), before);
}

// A number that is not finite would be written as null, and a null
// latency would make the whole file unreadable at the next start.
TEST_F(Repository, NonFiniteNumbersAreStoredSoTheFileReadsBack)
{
    auto repository = open();
    auto entry = history_entry("h");
    // The three fields cover both repairs. The latency must hold a number, so NaN becomes 0.0; the
    // other two are optional, so either infinity becomes an absent value.
    entry.recognition.latencySeconds = std::numeric_limits<double>::quiet_NaN();
    entry.recognition.durationSeconds = -std::numeric_limits<double>::infinity();
    entry.recognition.refinementLatencySeconds = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(repository.record_history(entry));
    auto const& stored = repository.file().history.front();
    EXPECT_EQ(stored.recognition.latencySeconds, 0.0);
    EXPECT_EQ(stored.recognition.durationSeconds, std::nullopt);
    EXPECT_EQ(stored.recognition.refinementLatencySeconds, std::nullopt);
    // This also shows that the value in memory was replaced, not just the written one: a NaN left
    // there would be unequal even to itself.
    EXPECT_EQ(reopened(), repository.file());
    EXPECT_NE(desktop::history_to_json(repository.file().history).find(R"("durationSeconds":null,"latencySeconds":0.0,)"), std::string::npos);
}

TEST_F(Repository, UpdateSettingsNormalisesAndCutsTheHistoryInOneWrite)
{
    // Entries h0 to h4 are recorded first, so the limit of 2 has to act on history that already
    // exists. h4 and h3 stay.
    auto repository = open();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(repository.record_history(history_entry("h" + std::to_string(i))));
    Settings settings;
    settings.historyLimit = 2;
    // Normalising trims " fn " and turns it into "Globe". The filler words are trimmed and
    // compared without regard to case, so " Um " and "um" become one word in the spelling that
    // came first.
    settings.shortcutBinding = " fn ";
    settings.fillerWords = { " Um ", "um" };
    auto stored = repository.update_settings(settings);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->shortcutBinding, "Globe");
    EXPECT_EQ(stored->fillerWords, std::vector<std::string> { "Um" });
    // The caller gets back the settings as stored, not as passed, and the same values must be in
    // memory and on disk.
    EXPECT_EQ(*stored, repository.file().settings);
    auto file = reopened();
    EXPECT_EQ(file.settings, *stored);
    ASSERT_EQ(file.history.size(), 2u);
    EXPECT_EQ(file.history[0].id, "h4");
    EXPECT_EQ(file.history[1].id, "h3");
}

TEST_F(Repository, ClearAndDeleteHistory)
{
    auto repository = open();
    // Clearing an empty history succeeds with 0 and changes nothing, so no data file comes into
    // being.
    EXPECT_EQ(repository.clear_history(), 0u);
    EXPECT_FALSE(std::filesystem::exists(data_file()));

    // Ids need not be unique. Newest first, the history is shared, b, shared, a; deleting "shared"
    // must take both entries and leave b, a.
    for (auto id : { "a", "shared", "b", "shared" })
        ASSERT_TRUE(repository.record_history(history_entry(id)));
    auto before = read_file(data_file());
    // An unknown id is not an error: the call succeeds with false and leaves the bytes as they
    // were.
    EXPECT_EQ(repository.delete_history("nothing"), false);
    EXPECT_EQ(read_file(data_file()), before);

    EXPECT_EQ(repository.delete_history("shared"), true);
    std::vector<std::string> ids;
    for (auto const& entry : reopened().history)
        ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string> { "b", "a" }));

    EXPECT_EQ(repository.clear_history(), 2u);
    EXPECT_TRUE(reopened().history.empty());
}

TEST_F(Repository, EveryChangeWritesTheWrittenFormOfTheContentAndCountsDictionaryChanges)
{
    // A commit that keeps the dictionary copies its text from the last
    // write: the file must still be exactly what writing the content gives.
    struct Step {
        // The flag says whether the step must move dictionary_revision. The function returns false
        // on failure and, where the result tells, also when the step did not do what was expected.
        char const* name;
        std::function<bool(JsonRepository&)> change;
        bool changes_dictionary;
    };
    // The order matters, as each step builds on the ones before. Deleting h1 leaves h2, so
    // clearing reports 1. The dictionary grows from one entry to three with the import, and the
    // delete then takes the one at index 1, gpt. History and settings changes lie between
    // dictionary changes, so dictionary text kept from an earlier write would show up if it were
    // stale.
    std::vector<Step> const steps {
        { "record_history", [](JsonRepository& r) { return r.record_history(history_entry("h1")).has_value(); }, false },
        { "add_dictionary", [](JsonRepository& r) { return r.add_dictionary("欧凯", "OK").has_value(); }, true },
        { "record_history again", [](JsonRepository& r) { return r.record_history(history_entry("h2")).has_value(); }, false },
        { "update_settings",
            [](JsonRepository& r) {
                Settings settings;
                settings.historyLimit = 7;
                return r.update_settings(settings).has_value();
            },
            false },
        { "update_dictionary", [](JsonRepository& r) { return r.update_dictionary(r.file().dictionary[0].id, "欧凯", "okay").has_value(); }, true },
        { "delete_history", [](JsonRepository& r) { return r.delete_history("h1").value_or(false); }, false },
        { "import_dictionary_text", [](JsonRepository& r) { return r.import_dictionary_text("txt", "gpt=>GPT\n模型=>model").has_value(); }, true },
        { "clear_history", [](JsonRepository& r) { return r.clear_history().value_or(0) == 1; }, false },
        { "delete_dictionary", [](JsonRepository& r) { return r.delete_dictionary(r.file().dictionary[1].id).value_or(false); }, true },
        { "record_history after the delete", [](JsonRepository& r) { return r.record_history(history_entry("h3")).has_value(); }, false },
    };
    auto repository = open();
    for (Step const& step : steps) {
        // Read afresh for each step. The check is just for a difference, so the revision may move
        // by any amount.
        auto const revision = repository.dictionary_revision();
        ASSERT_TRUE(step.change(repository)) << step.name;
        // The expected text is produced from the whole content in memory, independently of how the
        // repository put its own write together.
        EXPECT_EQ(read_file(data_file()), *desktop::write_repository_file(repository.file())) << step.name;
        EXPECT_EQ(reopened(), repository.file()) << step.name;
        EXPECT_EQ(repository.dictionary_revision() != revision, step.changes_dictionary) << step.name;
    }
    EXPECT_EQ(reopened().dictionary.size(), 2U);
}

TEST_F(Repository, SnapshotCountsAndPassesTheMessageThrough)
{
    auto repository = open();
    ASSERT_TRUE(repository.add_dictionary("a", "b"));
    ASSERT_TRUE(repository.record_history(history_entry("h1")));
    ASSERT_TRUE(repository.record_history(history_entry("h2")));
    auto snapshot = repository.snapshot("注意");
    // Settings were not touched in this test, so the snapshot must carry the defaults next to the
    // counts.
    EXPECT_EQ(snapshot.settings, Settings::defaults());
    EXPECT_EQ(snapshot.persistence_message, "注意");
    EXPECT_EQ(snapshot.dictionary_count, 1u);
    EXPECT_EQ(snapshot.history_count, 2u);
}

TEST(RepositoryState, HoldsTheRepositoryOrWhyItDidNotOpen)
{
    test_support::ScratchDirectory scratch;
    // The scratch directory exists and is empty, so the open succeeds and the state holds a
    // repository and no error.
    auto opened = desktop::RepositoryState::from_open(JsonRepository::open(scratch.path()));
    EXPECT_TRUE(opened.repository);
    EXPECT_FALSE(opened.open_error);

    // Opening wrote nothing, so this empty file is the first data file here. The second open finds
    // it damaged, and its text must reach the state unchanged.
    test_support::write_file(scratch.path() / "zorvane-data.json", "");
    auto failed = desktop::RepositoryState::from_open(JsonRepository::open(scratch.path()));
    EXPECT_FALSE(failed.repository);
    ASSERT_TRUE(failed.open_error);
    EXPECT_TRUE(failed.open_error->starts_with("本地数据文件已损坏，未覆盖原文件 "));
    EXPECT_EQ(failed.unavailable_text(), *failed.open_error);
    // A state made without an open has neither a repository nor an error text and falls back to a
    // fixed sentence.
    EXPECT_EQ(desktop::RepositoryState {}.unavailable_text(), "本地数据仓库不可用。");
}

}
