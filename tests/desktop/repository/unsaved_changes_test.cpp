// What the repository says of changes that are not on disk: a change that
// failed is the reason until a change is written, and data in a directory
// that cannot be written is read and shown, with every change refused and
// nothing touched.
#include "desktop/repository/json_repository.h"
#include "desktop/repository/repository_state.h"

#include "desktop/repository/failing_file_ops.h"
#include "desktop/repository/repository_test_support.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using desktop::JsonRepository;
using desktop::RepositoryState;
using test_support::FailingFileOps;
using test_support::FileStep;
using test_support::history_entry;
using test_support::names_in;
using test_support::read_file;

class UnsavedChanges : public testing::Test {
protected:
    fs::path data_directory() const { return m_scratch.path() / "data"; }
    fs::path data_file() const { return data_directory() / desktop::kDataFileName; }

    // A data file with two history entries and one dictionary entry.
    void seed()
    {
        auto opened = JsonRepository::open(data_directory());
        ASSERT_TRUE(opened) << opened.error().text();
        ASSERT_TRUE(opened->record_history(history_entry("old-1")));
        ASSERT_TRUE(opened->record_history(history_entry("old-2")));
        ASSERT_TRUE(opened->add_dictionary("a", "b"));
    }

    test_support::ScratchDirectory m_scratch;
};

TEST_F(UnsavedChanges, AFailedChangeIsTheReasonUntilAChangeIsWritten)
{
    seed();
    FailingFileOps ops;
    auto opened = JsonRepository::open_for_testing(data_directory(), ops);
    ASSERT_TRUE(opened);
    RepositoryState state = RepositoryState::from_open(std::move(opened));
    auto& repository = *state.repository;
    EXPECT_EQ(repository.unsaved_reason(), std::nullopt);
    EXPECT_EQ(state.snapshot().persistence_message, std::nullopt);

    for (auto const& change : test_support::repository_changes()) {
        ops.fail_at(FileStep::CreateExclusive, EIO);
        ASSERT_TRUE(change.run(repository)) << change.name;
        EXPECT_EQ(repository.unsaved_reason(), "无法创建本地数据临时文件：Input/output error") << change.name;
        auto const snapshot = state.snapshot();
        EXPECT_EQ(snapshot.persistence_message, repository.unsaved_reason()) << change.name;
        EXPECT_EQ(snapshot.history_count, 2u) << change.name << ": what was not written is not counted";
        EXPECT_EQ(snapshot.dictionary_count, 1u) << change.name;

        // A change that finds nothing to do writes nothing and leaves the
        // reason; one that is written ends it.
        ops.fail_nothing();
        ASSERT_EQ(repository.delete_history("no such entry"), false);
        EXPECT_TRUE(repository.unsaved_reason()) << change.name;
        ASSERT_TRUE(repository.add_dictionary(fmt::format("spoken {}", change.name), "written"));
        EXPECT_EQ(repository.unsaved_reason(), std::nullopt) << change.name;
        EXPECT_EQ(state.snapshot().persistence_message, std::nullopt) << change.name;
        ASSERT_TRUE(repository.delete_dictionary(repository.file().dictionary.back().id));
    }
}

// The case that was seen: the data file a link into a directory that does
// not exist, from the start on.
TEST_F(UnsavedChanges, ALinkLeadingNowhereIsTheReasonAndNothingIsCounted)
{
    fs::create_directories(data_directory());
    fs::create_symlink(m_scratch.path() / "gone" / desktop::kDataFileName, data_file());
    RepositoryState state = RepositoryState::from_open(JsonRepository::open(data_directory()));
    ASSERT_TRUE(state.repository) << *state.open_error;
    EXPECT_FALSE(state.repository->is_read_only()) << "the link is left for the change to report";

    ASSERT_FALSE(state.repository->record_history(history_entry("lost")));
    auto const snapshot = state.snapshot();
    EXPECT_EQ(snapshot.history_count, 0u);
    EXPECT_EQ(snapshot.persistence_message,
        fmt::format("无法解析本地数据文件的符号链接 {}，文件未改动：No such file or directory", data_file().string()));
    EXPECT_FALSE(fs::exists(m_scratch.path() / "gone"));
}

struct Unwritable {
    char const* name;
    int code;
    char const* reason;
};

class UnwritableDirectory : public UnsavedChanges, public testing::WithParamInterface<Unwritable> { };

// Opened as usual, by a run that holds the directory's lock: the directory
// a change would write into turns out not to be writable.
TEST_P(UnwritableDirectory, IsReadAndEveryChangeIsRefusedWithNothingTouched)
{
    seed();
    auto const bytes = read_file(data_file());
    ASSERT_TRUE(bytes);
    std::string const text = fmt::format("无法写入 Zorvane 本地数据目录 {}：{}；本地数据只能查看，改动无法保存。", data_directory().string(), GetParam().reason);

    for (auto const& change : test_support::repository_changes()) {
        FailingFileOps ops;
        ops.fail_at(FileStep::CheckWritable, GetParam().code);
        auto opened = JsonRepository::open_for_testing(data_directory(), ops);
        ASSERT_TRUE(opened) << opened.error().text();
        EXPECT_TRUE(opened->is_read_only());
        ASSERT_EQ(opened->file().history.size(), 2u) << "the data is read";
        auto const memory = opened->file();

        ASSERT_TRUE(change.run(*opened)) << change.name;
        EXPECT_EQ(opened->unsaved_reason(), text) << change.name;
        EXPECT_EQ(opened->file(), memory) << change.name;
        EXPECT_TRUE(ops.created().empty()) << change.name << ": not even a temporary file is tried";
        EXPECT_EQ(read_file(data_file()), bytes) << change.name;
        EXPECT_EQ(names_in(data_directory()), std::vector<std::string> { desktop::kDataFileName }) << change.name;
    }

    FailingFileOps ops;
    ops.fail_at(FileStep::CheckWritable, GetParam().code);
    RepositoryState state = RepositoryState::from_open(JsonRepository::open_for_testing(data_directory(), ops));
    ASSERT_TRUE(state.repository);
    auto added = state.repository->add_dictionary("x", "y");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text(), text);
    EXPECT_TRUE(state.repository->dictionary_context(1800)) << "reads are answered";
    auto const snapshot = state.snapshot();
    EXPECT_EQ(snapshot.persistence_message, text) << "said from the start, before any change";
    EXPECT_EQ(snapshot.history_count, 2u);
    EXPECT_EQ(snapshot.dictionary_count, 1u);
}

INSTANTIATE_TEST_SUITE_P(Reasons, UnwritableDirectory,
    testing::Values(Unwritable { "read_only_mount", EROFS, "Read-only file system" }, Unwritable { "permissions", EACCES, "Permission denied" },
        Unwritable { "not_permitted", EPERM, "Operation not permitted" }),
    [](auto const& info) { return std::string(info.param.name); });

// A failure of the look that may pass says nothing of the directory: the
// repository stays writable, and a change finds out for itself.
TEST_F(UnsavedChanges, AWritabilityLookThatFailsOtherwiseLeavesTheRepositoryWritable)
{
    seed();
    FailingFileOps ops;
    ops.fail_at(FileStep::CheckWritable, EIO);
    auto opened = JsonRepository::open_for_testing(data_directory(), ops);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->is_read_only());
    EXPECT_EQ(opened->unsaved_reason(), std::nullopt);
    EXPECT_TRUE(opened->record_history(history_entry("kept")));
}

// The directory a change writes into is the one of the file a link leads
// to: that one is looked at, and named.
TEST_F(UnsavedChanges, ForALinkTheTargetsDirectoryIsTheOneLookedAt)
{
    auto const elsewhere = m_scratch.path() / "synced";
    fs::create_directories(elsewhere);
    fs::create_directories(data_directory());
    test_support::write_file(elsewhere / "real.json", R"({"version":1,"settings":{},"dictionary":[],"history":[]})");
    fs::create_symlink(elsewhere / "real.json", data_file());
    std::string const target_directory = fs::canonical(elsewhere).string();

    FailingFileOps ops;
    ops.fail_at(FileStep::CheckWritable, EROFS, data_directory().string());
    auto writable = JsonRepository::open_for_testing(data_directory(), ops);
    ASSERT_TRUE(writable);
    EXPECT_FALSE(writable->is_read_only()) << "the link's own directory does not matter";

    ops.fail_at(FileStep::CheckWritable, EROFS, target_directory);
    auto read_only = JsonRepository::open_for_testing(data_directory(), ops);
    ASSERT_TRUE(read_only);
    EXPECT_EQ(read_only->unsaved_reason(),
        fmt::format("无法写入 Zorvane 本地数据目录 {}：Read-only file system；本地数据只能查看，改动无法保存。", target_directory));
}

// Opened read-only by a start that could not take the directory's lock
// because the directory cannot be written: the data as `open` reads it,
// nothing created, every change refused.
TEST_F(UnsavedChanges, OpenedReadOnlyTheDataIsReadAndNothingIsCreated)
{
    seed();
    auto const bytes = read_file(data_file());
    auto const unwritable = core::Error::from_syscall("open", EACCES);
    std::string const text = fmt::format("无法写入 Zorvane 本地数据目录 {}：Permission denied；本地数据只能查看，改动无法保存。", data_directory().string());

    auto state = RepositoryState::open_in(data_directory(), { .unwritable = unwritable });
    ASSERT_TRUE(state.repository) << *state.open_error;
    EXPECT_TRUE(state.repository->is_read_only());
    EXPECT_EQ(state.repository->file().history.size(), 2u);
    EXPECT_EQ(state.snapshot().persistence_message, text);
    auto recorded = state.repository->record_history(history_entry("new"));
    ASSERT_FALSE(recorded);
    EXPECT_EQ(recorded.error().text(), text);
    EXPECT_EQ(read_file(data_file()), bytes);

    // No directory is made, and no data file means the defaults.
    auto const missing = m_scratch.path() / "missing" / "zorvane";
    auto empty = RepositoryState::open_in(missing, { .unwritable = unwritable });
    ASSERT_TRUE(empty.repository) << *empty.open_error;
    EXPECT_TRUE(empty.repository->file().history.empty());
    EXPECT_FALSE(fs::exists(m_scratch.path() / "missing"));

    // What cannot be read is reported as by `open`, and left as it was.
    test_support::write_file(data_file(), "{");
    auto damaged = RepositoryState::open_in(data_directory(), { .unwritable = unwritable });
    EXPECT_FALSE(damaged.repository);
    ASSERT_TRUE(damaged.open_error);
    EXPECT_TRUE(damaged.open_error->starts_with("本地数据文件已损坏，未覆盖原文件 ")) << *damaged.open_error;
    EXPECT_EQ(read_file(data_file()), std::optional<std::string>("{"));

    // A refusal keeps the repository closed, as before.
    auto refused = RepositoryState::open_in(data_directory(), { .refusal = "锁不住" });
    EXPECT_FALSE(refused.repository);
    EXPECT_EQ(refused.open_error, "锁不住");
}

}
