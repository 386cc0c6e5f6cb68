// A data file that is a symbolic link to a file elsewhere (a synchronised
// or dot-file folder): every change lands in the file the link leads to,
// the link stays, and the temporary file and the directory flush happen
// where that file really is. A link that leads nowhere or in a loop makes
// the change fail with everything left as it was.
#include "desktop/repository/json_repository.h"

#include "desktop/repository/failing_file_ops.h"
#include "desktop/repository/repository_test_support.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using desktop::JsonRepository;
using test_support::history_entry;
using test_support::names_in;
using test_support::read_file;

constexpr char const* kStoredFile = R"({"version":1,"settings":{},"dictionary":[],"history":[]})";

class DataFileLink : public testing::Test {
protected:
    fs::path data_directory() const { return m_scratch.path() / "data"; }
    fs::path data_file() const { return data_directory() / "zorvane-data.json"; }
    fs::path elsewhere() const { return m_scratch.path() / "synced"; }

    void SetUp() override
    {
        fs::create_directories(data_directory());
        fs::create_directories(elsewhere());
    }

    test_support::ScratchDirectory m_scratch;
};

struct LinkedFile {
    char const* name;
    // Makes the links under the scratch directory; answers the file the
    // data file leads to.
    std::function<fs::path(fs::path const& root)> make;
};

class DataFileLinkKinds : public DataFileLink, public testing::WithParamInterface<LinkedFile> { };

TEST_P(DataFileLinkKinds, ChangesReachTheTargetAndTheLinkStays)
{
    fs::path const target = GetParam().make(m_scratch.path());
    test_support::write_file(target, kStoredFile);
    auto const link_text = fs::read_symlink(data_file());

    auto repository = JsonRepository::open(data_directory());
    ASSERT_TRUE(repository) << repository.error().text();
    ASSERT_TRUE(repository->record_history(history_entry("first")));
    ASSERT_TRUE(repository->add_dictionary("spoken", "written"));

    EXPECT_TRUE(fs::is_symlink(data_file()));
    EXPECT_EQ(fs::read_symlink(data_file()), link_text);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    auto reopened = JsonRepository::open(data_directory());
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->file().history.size(), 1u);
    EXPECT_EQ(reopened->file().history[0].id, "first");
    EXPECT_EQ(reopened->file().dictionary.size(), 1u);
    // No temporary file is left beside the link or beside the target.
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string> { target.filename().string() });
}

INSTANTIATE_TEST_SUITE_P(Links, DataFileLinkKinds,
    testing::Values(
        LinkedFile { "absolute",
            [](fs::path const& root) {
                fs::create_symlink(root / "synced" / "real.json", root / "data" / "zorvane-data.json");
                return root / "synced" / "real.json";
            } },
        LinkedFile { "relative",
            [](fs::path const& root) {
                fs::create_symlink("../synced/real.json", root / "data" / "zorvane-data.json");
                return root / "synced" / "real.json";
            } },
        LinkedFile { "chain_through_a_linked_directory",
            [](fs::path const& root) {
                fs::create_directories(root / "deep" / "store");
                fs::create_directory_symlink(root / "deep" / "store", root / "synced" / "store");
                fs::create_symlink(root / "synced" / "store" / "real.json", root / "synced" / "hop.json");
                fs::create_symlink("../synced/hop.json", root / "data" / "zorvane-data.json");
                return root / "deep" / "store" / "real.json";
            } }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(DataFileLink, TheLinkIsFollowedAnewAtEveryChange)
{
    test_support::write_file(elsewhere() / "a.json", kStoredFile);
    test_support::write_file(elsewhere() / "b.json", kStoredFile);
    fs::create_symlink(elsewhere() / "a.json", data_file());
    auto repository = JsonRepository::open(data_directory());
    ASSERT_TRUE(repository);
    ASSERT_TRUE(repository->record_history(history_entry("to-a")));

    fs::remove(data_file());
    fs::create_symlink(elsewhere() / "b.json", data_file());
    ASSERT_TRUE(repository->record_history(history_entry("to-b")));

    auto const a = read_file(elsewhere() / "a.json");
    auto const b = read_file(elsewhere() / "b.json");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->find("\"to-a\""), std::string::npos);
    EXPECT_EQ(a->find("\"to-b\""), std::string::npos);
    EXPECT_NE(b->find("\"to-b\""), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(data_file()));
}

struct BrokenLink {
    char const* name;
    std::function<void(fs::path const& root)> make;
    char const* reason;
};

class DataFileBrokenLinks : public DataFileLink, public testing::WithParamInterface<BrokenLink> { };

TEST_P(DataFileBrokenLinks, AreRefusedAndLeftAsTheyWere)
{
    // The link turns up after the repository was opened (a loop would not
    // even open); the next change must not turn it into a file of its own.
    auto repository = JsonRepository::open(data_directory());
    ASSERT_TRUE(repository) << repository.error().text();
    GetParam().make(m_scratch.path());
    auto const links_before = names_in(data_directory());
    auto const link_text = fs::read_symlink(data_file());

    auto recorded = repository->record_history(history_entry("h"));
    ASSERT_FALSE(recorded);
    EXPECT_EQ(recorded.error().text(),
        std::string("无法解析本地数据文件的符号链接 ") + data_file().string() + "，文件未改动：" + GetParam().reason);
    EXPECT_TRUE(repository->file().history.empty());
    EXPECT_TRUE(fs::is_symlink(data_file()));
    EXPECT_EQ(fs::read_symlink(data_file()), link_text);
    EXPECT_EQ(names_in(data_directory()), links_before);
    EXPECT_TRUE(names_in(elsewhere()).empty());
}

INSTANTIATE_TEST_SUITE_P(Links, DataFileBrokenLinks,
    testing::Values(
        BrokenLink { "leading_nowhere",
            [](fs::path const& root) { fs::create_symlink(root / "synced" / "missing.json", root / "data" / "zorvane-data.json"); },
            "No such file or directory" },
        BrokenLink { "loop",
            [](fs::path const& root) {
                fs::create_symlink(root / "data" / "other.json", root / "data" / "zorvane-data.json");
                fs::create_symlink(root / "data" / "zorvane-data.json", root / "data" / "other.json");
            },
            "Too many levels of symbolic links" }),
    [](auto const& info) { return std::string(info.param.name); });

// The temporary file is made beside the target and the directory flushed
// is the target's: a flush that fails there fails the change.
TEST_F(DataFileLink, TemporaryFileAndDirectoryFlushAreTheTargets)
{
    test_support::write_file(elsewhere() / "real.json", kStoredFile);
    fs::create_symlink(elsewhere() / "real.json", data_file());
    test_support::FailingFileOps ops;
    auto repository = JsonRepository::open_for_testing(data_directory(), ops);
    ASSERT_TRUE(repository);
    ASSERT_TRUE(repository->record_history(history_entry("first")));
    ASSERT_EQ(ops.created().size(), 1u);
    std::string const real = fs::canonical(elsewhere() / "real.json").string();
    EXPECT_EQ(ops.created()[0].substr(0, real.size() + 5), real + ".tmp-");

    ops.fail_at(test_support::FileStep::FlushDirectory, EIO, fs::canonical(elsewhere()).string());
    auto recorded = repository->record_history(history_entry("second"));
    ASSERT_FALSE(recorded);
    EXPECT_EQ(recorded.error().text(), "无法保存本地数据：Input/output error");
    EXPECT_EQ(repository->file().history.size(), 1u);
}

}
