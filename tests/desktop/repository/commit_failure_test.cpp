// Every step of a change that can fail must leave the data file and the
// memory exactly as they were, answer the step's own message, and leave no
// temporary file of this change behind.
#include "desktop/repository/json_repository.h"
#include "desktop/repository/write_id.h"

#include "desktop/repository/failing_file_ops.h"
#include "desktop/repository/repository_test_support.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include <unistd.h>

namespace {

using desktop::JsonRepository;
using test_support::FailingFileOps;
using test_support::FileStep;
using test_support::names_in;
using test_support::read_file;

struct StepFailure {
    char const* name;
    FileStep step;
    int code;
    std::string message;
    bool removes_temporary;
};

class CommitFailure : public testing::TestWithParam<StepFailure> {
protected:
    // A stored file with some of everything, so that each change has
    // something to change.
    JsonRepository seeded(FailingFileOps& ops)
    {
        auto opened = JsonRepository::open_for_testing(m_scratch.path(), ops);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(opened->record_history(test_support::history_entry("old-1")));
        EXPECT_TRUE(opened->record_history(test_support::history_entry("old-2")));
        EXPECT_TRUE(opened->add_dictionary("a", "b"));
        return std::move(*opened);
    }

    test_support::ScratchDirectory m_scratch;
};

TEST_P(CommitFailure, LeavesFileAndMemoryAsTheyWere)
{
    auto const& failure = GetParam();
    for (auto const& change : test_support::repository_changes()) {
        FailingFileOps ops;
        JsonRepository repository = seeded(ops);
        auto const file_before = read_file(repository.path());
        auto const memory_before = repository.file();
        ASSERT_TRUE(file_before);

        ops.fail_at(failure.step, failure.code);
        std::size_t const created_before = ops.created().size();
        EXPECT_TRUE(change.run(repository)) << change.name;
        EXPECT_EQ(repository.file(), memory_before) << change.name;
        EXPECT_EQ(read_file(repository.path()), file_before) << change.name;
        EXPECT_EQ(names_in(m_scratch.path()), std::vector<std::string> { "zorvane-data.json" }) << change.name;
        if (failure.removes_temporary) {
            ASSERT_EQ(ops.created().size(), created_before + 1) << change.name;
            EXPECT_EQ(ops.created().back().substr(0, repository.path().size() + 5), repository.path() + ".tmp-") << change.name;
            EXPECT_EQ(ops.removed(), std::vector<std::string> { ops.created().back() }) << change.name;
        } else {
            EXPECT_EQ(ops.created().size(), created_before) << change.name;
            EXPECT_TRUE(ops.removed().empty()) << change.name;
        }
    }
}

TEST_P(CommitFailure, AnswersTheStepsMessage)
{
    auto const& failure = GetParam();
    FailingFileOps ops;
    JsonRepository repository = seeded(ops);
    ops.fail_at(failure.step, failure.code);
    auto added = repository.add_dictionary("x", "y");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text(), failure.message);
    auto recorded = repository.record_history(test_support::history_entry("new"));
    ASSERT_FALSE(recorded);
    EXPECT_EQ(recorded.error().text(), failure.message);
}

INSTANTIATE_TEST_SUITE_P(Steps, CommitFailure,
    testing::Values(
        StepFailure { "create", FileStep::CreateExclusive, EROFS, "无法创建本地数据临时文件：Read-only file system", false },
        StepFailure { "create_denied", FileStep::CreateExclusive, EACCES, "无法创建本地数据临时文件：Permission denied", false },
        StepFailure { "write", FileStep::WriteAll, ENOSPC, "无法写入本地数据：No space left on device", true },
        StepFailure { "flush", FileStep::FullFlush, EIO, "无法保存本地数据：Input/output error", true },
        StepFailure { "rename", FileStep::Rename, EXDEV, "无法原子替换本地数据文件：Invalid cross-device link", true }),
    [](auto const& info) { return std::string(info.param.name); });

// A repository in a fresh directory, reaching the disk through `ops`.
class CommitFailures : public testing::Test {
protected:
    void SetUp() override
    {
        auto opened = JsonRepository::open_for_testing(m_scratch.path(), m_ops);
        ASSERT_TRUE(opened);
        m_repository.emplace(std::move(*opened));
    }

    std::vector<std::string> names() const { return names_in(m_scratch.path()); }

    test_support::ScratchDirectory m_scratch;
    FailingFileOps m_ops;
    std::optional<JsonRepository> m_repository;
};

TEST_F(CommitFailures, AFailingCloseAfterTheFlushIsIgnored)
{
    m_ops.fail_at(FileStep::Close, EIO);
    ASSERT_TRUE(m_repository->add_dictionary("a", "b"));
    EXPECT_EQ(names(), std::vector<std::string> { "zorvane-data.json" });
}

// After the rename the file holds the new content, but until the directory
// is flushed a power loss may bring the old one back: the change is not
// confirmed, and the memory keeps the last confirmed content.
TEST_F(CommitFailures, AFailingDirectoryFlushIsReportedAndNotConfirmed)
{
    m_ops.fail_at(FileStep::FlushDirectory, EIO, m_scratch.path().string());
    auto added = m_repository->add_dictionary("a", "b");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text(), "无法保存本地数据：Input/output error");
    EXPECT_TRUE(m_repository->file().dictionary.empty());
    EXPECT_EQ(names(), std::vector<std::string> { "zorvane-data.json" });
}

// A temporary file of the same name left by someone else is not ours: the
// change fails with the creation message and the file stays untouched.
TEST_F(CommitFailures, AStaleTemporaryFileIsLeftAlone)
{
    ASSERT_TRUE(m_repository->add_dictionary("a", "b"));
    auto const before = read_file(m_repository->path());

    std::string const stale = fmt::format("{}.tmp-{}-{}", m_repository->path(), ::getpid(), desktop::NEXT_WRITE_ID.load());
    test_support::write_file(stale, "someone else's");
    auto recorded = m_repository->record_history(test_support::history_entry("h"));
    ASSERT_FALSE(recorded);
    EXPECT_EQ(recorded.error().text(), "无法创建本地数据临时文件：File exists");
    EXPECT_EQ(read_file(stale), "someone else's");
    EXPECT_TRUE(m_ops.removed().empty());
    EXPECT_EQ(read_file(m_repository->path()), before);
    EXPECT_TRUE(m_repository->file().history.empty());
}

TEST_F(CommitFailures, TemporaryFileIsNamedAfterProcessAndCounter)
{
    std::uint64_t const id = desktop::NEXT_WRITE_ID.load();
    ASSERT_TRUE(m_repository->clear_history()); // writes nothing: takes no number
    ASSERT_TRUE(m_repository->record_history(test_support::history_entry("h")));
    ASSERT_EQ(m_ops.created().size(), 1u);
    EXPECT_EQ(m_ops.created()[0], fmt::format("{}/zorvane-data.json.tmp-{}-{}", m_scratch.path().string(), ::getpid(), id));
}

}
