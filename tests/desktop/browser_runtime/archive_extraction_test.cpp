// The safe extraction of a browser archive: what a good archive leaves
// (modes, directories, links), and what hostile or damaged ones are
// refused with, leaving nothing outside the destination.
#include "desktop/browser_runtime/archive_extraction.h"
#include "desktop/browser_runtime/archive_plan.h"
#include "core/sys.h"
#include "support/browser_archives.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace desktop;
using nlohmann::json;
using testing::HasSubstr;
using testing::StartsWith;

// Zip archives are built from JSON entries, unpacked below a scratch directory and then judged by
// the tree or the error they leave. The fixture's `extract` writes the archive and unpacks it in
// one step; tests that need an archive already on disk, or none, call `extract_archive`
// themselves. `entry_mode` uses lstat, so a link would show its own mode and not its target's, and
// a path that is not there gives 0, which no test expects. The last two tests go below the
// extraction, to the plan's size limit and to the path rules alone.
mode_t entry_mode(fs::path const& path)
{
    struct stat metadata {};
    if (::lstat(path.c_str(), &metadata) != 0)
        return 0;
    return metadata.st_mode;
}

class ExtractionTest : public testing::Test {
protected:
    fs::path archive() const { return m_scratch.path() / "chromium.zip"; }
    fs::path destination() const { return m_scratch.path() / "staging" / "extracted"; }
    fs::path outside() const { return m_scratch.path() / "outside"; }

    // The archive path is the same on each call, so a loop of cases replaces the archive every
    // time. The check is an EXPECT because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    std::expected<void, std::string> extract(json entries)
    {
        EXPECT_TRUE(test_support::make_archive(archive(), std::move(entries)));
        return extract_archive(archive(), destination());
    }

    // The refusal leaves nothing: no destination, nothing beside it.
    void expect_nothing_unpacked() const
    {
        EXPECT_FALSE(fs::exists(destination()));
        EXPECT_FALSE(fs::exists(outside()));
        // An entry named "../x" would land here, one level above the destination.
        EXPECT_FALSE(fs::exists(m_scratch.path() / "staging" / "x"));
    }

    test_support::ScratchDirectory m_scratch;
};

TEST_F(ExtractionTest, UnpacksAGoodArchiveWithItsModesDirectoriesAndLinks)
{
    ASSERT_TRUE(extract(test_support::browser_entries()));
    auto const root = destination() / "chrome-linux64";
    // The whole mode is compared, so a wrong file type or an extra bit fails as well as wrong
    // permissions.
    EXPECT_EQ(entry_mode(root / "chrome"), S_IFREG | 0755);
    EXPECT_EQ(test_support::read_file(root / "chrome"), "#!/bin/sh\necho browser\n");
    EXPECT_EQ(entry_mode(root / "locales"), S_IFDIR | 0750);
    EXPECT_EQ(fs::file_size(root / "locales" / "en-US.pak"), 3000u);
    EXPECT_TRUE(fs::is_symlink(root / "chrome-wrapper"));
    EXPECT_EQ(fs::read_symlink(root / "chrome-wrapper"), "chrome");
}

TEST_F(ExtractionTest, GivesEntriesWithoutUnixAttributesOrdinaryModes)
{
    // The archive has no entry for the directory "implied"; it has to be made on the way to its
    // file.
    ASSERT_TRUE(extract(json::array({
        { { "name", "d" }, { "kind", "dir" }, { "no_unix", true } },
        { { "name", "d/f" }, { "data", "x" }, { "no_unix", true } },
        { { "name", "implied/f" }, { "data", "y" }, { "stored", true } },
    })));
    EXPECT_EQ(entry_mode(destination() / "d"), S_IFDIR | 0755);
    EXPECT_EQ(entry_mode(destination() / "d" / "f"), S_IFREG | 0644);
    EXPECT_EQ(test_support::read_file(destination() / "implied" / "f"), "y");
}

TEST_F(ExtractionTest, MasksSetIdAndStickyBits)
{
    ASSERT_TRUE(extract(json::array({
        { { "name", "setuid" }, { "data", "x" }, { "mode", 04755 } },
        { { "name", "setgid" }, { "data", "x" }, { "mode", 02711 } },
        { { "name", "sticky" }, { "kind", "dir" }, { "mode", 01777 } },
        { { "name", "readonly" }, { "kind", "dir" }, { "mode", 0500 } },
        { { "name", "readonly/inside" }, { "data", "filled before the directory's bits" }, { "mode", 0400 } },
    })));
    // Only the top octal digit is dropped: 04755 becomes 0755, 02711 becomes 0711 and 01777
    // becomes 0777.
    EXPECT_EQ(entry_mode(destination() / "setuid"), S_IFREG | 0755);
    EXPECT_EQ(entry_mode(destination() / "setgid"), S_IFREG | 0711);
    EXPECT_EQ(entry_mode(destination() / "sticky"), S_IFDIR | 0777);
    // The directory comes before its file in the archive, but 0500 lets its owner create nothing
    // in it. For a user other than root this works only if the directory gets its final mode after
    // it is filled.
    EXPECT_EQ(entry_mode(destination() / "readonly"), S_IFDIR | 0500);
    EXPECT_EQ(entry_mode(destination() / "readonly" / "inside"), S_IFREG | 0400);
    // Deleting the file inside needs write permission on its directory, so give that back before
    // the tree is cleared.
    fs::permissions(destination() / "readonly", fs::perms::owner_all);
}

TEST_F(ExtractionTest, AcceptsANameThatClimbsBackInside)
{
    // Names are resolved as text before anything is created: "a/b/../c" becomes "a/c", so no
    // directory "a/b" appears.
    ASSERT_TRUE(extract(json::array({
        { { "name", "a/b/../c" }, { "data", "c" } },
        { { "name", "./a/./d" }, { "data", "d" } },
    })));
    EXPECT_EQ(test_support::read_file(destination() / "a" / "c"), "c");
    EXPECT_EQ(test_support::read_file(destination() / "a" / "d"), "d");
    EXPECT_FALSE(fs::exists(destination() / "a" / "b"));
}

TEST_F(ExtractionTest, RefusesEntriesAndLinksThatLeaveTheDestinationBeforeWritingAnything)
{
    struct Case {
        char const* what;
        json entries;
    };
    // nlohmann turns a brace list of pairs that start with strings into an object, so each call
    // gives one entry. The lists around them use json::array so that they stay arrays even with
    // one element.
    auto const file = [](char const* name) { return json { { "name", name }, { "data", "x" } }; };
    auto const link = [](char const* name, char const* target) { return json { { "name", name }, { "kind", "link" }, { "target", target } }; };
    // Each case is refused as a whole, even where a good entry such as "ok" comes first, so the
    // check has to cover all entries before the first write. That is also why a link listed after
    // the entry below it still counts. In the case of a link through another link, "a/b/l" points
    // two levels up from "a/b", at the destination itself. As text "a/b/l/.." is just "a/b", but
    // the system would follow the link first and end up above the destination.
    Case const cases[] = {
        { "parent component", json::array({ file("ok"), file("../x") }) },
        { "climbing deeper", json::array({ file("a/../../x") }) },
        { "absolute name", json::array({ file("/tmp/zorvane-absolute-entry") }) },
        { "absolute link, then an entry through it", json::array({ link("etc", "/etc"), file("etc/zorvane-through-link") }) },
        { "absolute link alone", json::array({ link("etc", "/etc") }) },
        { "climbing link", json::array({ link("up", "../outside") }) },
        { "climbing link below a directory", json::array({ link("a/b/up", "../../../outside") }) },
        { "an entry below a link that stays inside", json::array({ file("real/keep"), link("lib", "real"), file("lib/x") }) },
        { "an entry below a link, the link last", json::array({ file("lib/x"), link("lib", "real") }) },
        { "a link leading through another link", json::array({ link("a/b/l", "../.."), link("m", "a/b/l/..") }) },
        { "an empty link target", json::array({ link("empty", "") }) },
    };
    for (auto const& c : cases) {
        auto const extracted = extract(c.entries);
        EXPECT_EQ(extracted, std::unexpected(std::string(kUnsafeArchivePathText))) << c.what;
        expect_nothing_unpacked();
    }
    // These two paths are outside the scratch directory, where `expect_nothing_unpacked` does not
    // look.
    EXPECT_FALSE(fs::exists("/etc/zorvane-through-link"));
    EXPECT_FALSE(fs::exists("/tmp/zorvane-absolute-entry"));
}

TEST_F(ExtractionTest, AcceptsLinksThatStayInside)
{
    // A target counts from the link's own directory: "../lib/real.so" seen from "bin" is
    // "lib/real.so". The destination itself is allowed as a target, and so is a name that does not
    // exist.
    ASSERT_TRUE(extract(json::array({
        { { "name", "lib/real.so" }, { "data", "so" } },
        { { "name", "bin/tool" }, { "kind", "link" }, { "target", "../lib/real.so" } },
        { { "name", "top" }, { "kind", "link" }, { "target", "." } },
        { { "name", "dangling" }, { "kind", "link" }, { "target", "not-there" } },
    })));
    EXPECT_EQ(test_support::read_file(destination() / "bin" / "tool"), "so");
    EXPECT_EQ(fs::read_symlink(destination() / "top"), ".");
    // fs::exists would follow the link and report false, so ask for the link itself.
    EXPECT_TRUE(fs::is_symlink(destination() / "dangling"));
}

TEST_F(ExtractionTest, FailsOnDamagedData)
{
    struct Case {
        char const* what;
        json entry;
        char const* detail;
    };
    // This damage shows only when the data is read, so unlike a refused path it may leave a
    // destination behind, and the test does not look for one. The "declared larger" case pins only
    // the entry's name in the message. In the last case the byte ff can occur nowhere in UTF-8.
    Case const cases[] = {
        { "declared smaller, deflated", { { "name", "f" }, { "size", 3000 }, { "declared_size", 10 } }, "more data than its declared 10 bytes" },
        { "declared smaller, stored", { { "name", "f" }, { "size", 3000 }, { "stored", true }, { "declared_size", 10 } }, "more data than its declared 10 bytes" },
        { "declared larger", { { "name", "f" }, { "size", 3000 }, { "declared_size", 5000 } }, "f: " },
        { "bad CRC", { { "name", "f" }, { "size", 3000 }, { "bad_crc", true } }, "CRC" },
        { "bad CRC of a link", { { "name", "l" }, { "kind", "link" }, { "target", "f" }, { "bad_crc", true } }, "CRC" },
        { "link target not UTF-8", { { "name", "l" }, { "kind", "link" }, { "target_hex", "6c69ff62" } }, "not UTF-8" },
    };
    for (auto const& c : cases) {
        auto const extracted = extract(json::array({ c.entry }));
        ASSERT_FALSE(extracted) << c.what;
        EXPECT_THAT(extracted.error(), StartsWith("无法解压内置 Chromium：")) << c.what;
        EXPECT_THAT(extracted.error(), HasSubstr(c.detail)) << c.what;
    }
}

TEST_F(ExtractionTest, WritesNoMoreThanTheDeclaredSize)
{
    auto const extracted = extract(json::array({ { { "name", "f" }, { "size", 300000 }, { "stored", true }, { "declared_size", 1000 } } }));
    ASSERT_FALSE(extracted);
    // The limit has to hold while writing: 300000 bytes are in the archive, yet at most 1000 may
    // reach the disk. file_size throws if there is no file, so the partly written one must still
    // be there.
    EXPECT_LE(fs::file_size(destination() / "f"), 1000u);
}

TEST_F(ExtractionTest, RefusesADuplicateFileInsteadOfWritingItTwice)
{
    // The two names differ as text but resolve to the same path. Creating the second file fails,
    // and the first one's content stays.
    auto const extracted = extract(json::array({ { { "name", "f" }, { "data", "first" } }, { { "name", "./f" }, { "data", "second" } } }));
    ASSERT_FALSE(extracted);
    EXPECT_THAT(extracted.error(), HasSubstr("File exists"));
    EXPECT_EQ(test_support::read_file(destination() / "f"), "first");
}

TEST_F(ExtractionTest, RemovesAnOldDestinationFirstWithoutFollowingALink)
{
    fs::create_directories(destination());
    test_support::write_file(destination() / "stale", "old");
    ASSERT_TRUE(extract(test_support::browser_entries()));
    EXPECT_FALSE(fs::exists(destination() / "stale"));

    fs::remove_all(destination());
    fs::create_directories(outside());
    test_support::write_file(outside() / "kept", "kept");
    // Now the destination is itself a link to a directory with a file in it. Clearing it must
    // remove the link alone, and the new tree must go into a directory made in its place.
    fs::create_directory_symlink(outside(), destination());
    ASSERT_TRUE(extract_archive(archive(), destination()));
    EXPECT_FALSE(fs::is_symlink(destination()));
    EXPECT_EQ(test_support::read_file(outside() / "kept"), "kept");
    EXPECT_FALSE(fs::exists(outside() / "chrome-linux64"));
}

TEST_F(ExtractionTest, ReportsAMissingOrInvalidArchive)
{
    auto missing = extract_archive(m_scratch.path() / "none.zip", destination());
    EXPECT_EQ(missing, std::unexpected(std::string("无法打开浏览器压缩包：No such file or directory")));

    test_support::write_file(archive(), "this is not a zip archive");
    auto invalid = extract_archive(archive(), destination());
    ASSERT_FALSE(invalid);
    EXPECT_THAT(invalid.error(), StartsWith("浏览器压缩包无效："));
    // The archive is opened before the destination is created, so a bad one leaves none.
    EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(ExtractionTest, LimitsTheSumOfTheDeclaredSizes)
{
    // Each entry holds one byte and only declares its size, so the limit can be tested without
    // gigabytes of data. Three parts of 375,000,000 and an equal last one make 1,500,000,000,
    // exactly the limit. Only the plan is asked for, because unpacking would fail on data shorter
    // than declared.
    auto const archive_declaring = [&](std::uint64_t last) {
        json entries = json::array();
        for (int i = 0; i < 3; ++i)
            entries.push_back({ { "name", fmt::format("part{}", i) }, { "data", "x" }, { "stored", true }, { "declared_size", 375'000'000 } });
        entries.push_back({ { "name", "last" }, { "data", "x" }, { "stored", true }, { "declared_size", last } });
        EXPECT_TRUE(test_support::make_archive(archive(), entries));
        auto file = core::sys::open(archive().string(), O_RDONLY | O_CLOEXEC);
        auto zip = platform::ZipArchive::open(std::move(*file));
        return plan_archive(*zip);
    };
    auto const at_limit = archive_declaring(375'000'000);
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->unpacked_bytes, kUnpackedSizeLimit);

    EXPECT_EQ(archive_declaring(375'000'001), std::unexpected(std::string(kUnpackedSizeLimitText)));
    // The archive from the line above, one byte over the limit, is still on disk.
    EXPECT_EQ(extract_archive(archive(), destination()), std::unexpected(std::string(kUnpackedSizeLimitText)));
    expect_nothing_unpacked();
}

TEST(EnclosedPath, ResolvesDotsAndRefusesWhatLeaves)
{
    // An empty result means the destination itself, while nullopt means that the path leaves it or
    // cannot be used. The NUL case passes its length because the literal would otherwise end after
    // "a".
    EXPECT_EQ(enclosed_path("a/b/c"), "a/b/c");
    EXPECT_EQ(enclosed_path("a//b/./c/"), "a/b/c");
    EXPECT_EQ(enclosed_path("a/b/../../c"), "c");
    EXPECT_EQ(enclosed_path("a/.."), "");
    EXPECT_EQ(enclosed_path(""), "");
    EXPECT_EQ(enclosed_path(".."), std::nullopt);
    EXPECT_EQ(enclosed_path("/a"), std::nullopt);
    EXPECT_EQ(enclosed_path("a/../../b"), std::nullopt);
    EXPECT_EQ(enclosed_path(std::string_view("a\0b", 3)), std::nullopt);

    // The second argument counts from the directory that holds the link: "bin" and "../lib/x" give
    // "lib/x", while "../../x" climbs one level too far. An empty target is refused, unlike an
    // empty path above.
    EXPECT_EQ(enclosed_link_destination("bin/tool", "../lib/x"), "lib/x");
    EXPECT_EQ(enclosed_link_destination("tool", "."), "");
    EXPECT_EQ(enclosed_link_destination("bin/tool", "../../x"), std::nullopt);
    EXPECT_EQ(enclosed_link_destination("bin/tool", "/usr/bin/x"), std::nullopt);
    EXPECT_EQ(enclosed_link_destination("bin/tool", ""), std::nullopt);
}

}
