// Removing a directory tree without following symbolic links: what is
// inside goes, what a link points at stays, and a link at the top is
// refused rather than walked into.
#include "core/remove_tree.h"

#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace core {
namespace {

namespace fs = std::filesystem;

// Parent directories come first because an ofstream does not create them. The stream is a
// temporary, so the text is flushed and the file closed by the end of the statement, before the
// tree is removed.
void write(fs::path const& path, char const* text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(RemoveTree, RemovesFilesDirectoriesAndLinksButNothingALinkPointsAt)
{
    test_support::ScratchDirectory scratch;
    auto const tree = scratch.path() / "profile";
    auto const outside = scratch.path() / "outside";
    write(tree / "Default" / "Cookies", "secret");
    write(tree / "Default" / "Cache" / "deep" / "entry", "x");
    write(outside / "keep.txt", "kept");
    // A walk that followed this link would reach keep.txt and delete it. The read of that file at
    // the end of the test shows whether it did.
    fs::create_directory_symlink(outside, tree / "Default" / "link-to-outside");
    fs::create_symlink(outside / "keep.txt", tree / "file-link");
    // This link dangles: its relative target does not exist in the tree. A check that follows
    // links would take the entry for missing, and leaving it behind would keep the directory from
    // being removed.
    fs::create_symlink("SingletonHost-1", tree / "SingletonLock");

    auto removed = remove_tree_nofollow(tree);
    ASSERT_TRUE(removed) << removed.error().text();
    EXPECT_EQ(*removed, TreeRemoval::Removed);
    // symlink_status looks at the entry itself, so even a dangling link left at this path would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    std::ifstream kept(outside / "keep.txt");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
}

TEST(RemoveTree, AMissingDirectoryIsNotFoundAndALinkAtTheTopIsRefused)
{
    test_support::ScratchDirectory scratch;
    EXPECT_EQ(remove_tree_nofollow(scratch.path() / "missing"), TreeRemoval::NotFound);
    // A missing parent gives the same answer as a missing last component.
    EXPECT_EQ(remove_tree_nofollow(scratch.path() / "missing-parent" / "profile"), TreeRemoval::NotFound);

    auto const target = scratch.path() / "real";
    write(target / "data", "x");
    fs::create_directory_symlink(target, scratch.path() / "link");
    auto refused = remove_tree_nofollow(scratch.path() / "link");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), ELOOP);
    EXPECT_TRUE(fs::exists(target / "data")) << "the link's target is never touched";
    EXPECT_TRUE(fs::is_symlink(scratch.path() / "link"));

    write(scratch.path() / "plain-file", "x");
    auto not_a_directory = remove_tree_nofollow(scratch.path() / "plain-file");
    ASSERT_FALSE(not_a_directory);
    // ENOTDIR sets a plain file apart from the link above, which gives ELOOP.
    EXPECT_EQ(not_a_directory.error().code(), ENOTDIR);
}

}
}
