/*
 * Exercises the dictionary side of JsonRepository: adding, editing, deleting, importing text and
 * building the context string. The fixture opens a repository on an empty scratch directory before
 * each test, and no data file exists until the first change. Tests compare the entries in memory
 * with those of a second repository opened on the same directory, and compare file bytes where a
 * call must not write.
 */
#include "desktop/repository/json_repository.h"
#include "desktop/repository/write_id.h"

#include "desktop/repository/repository_test_support.h"
#include "support/repeated_text.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using desktop::DictionaryEntry;
using desktop::JsonRepository;
using test_support::read_file;

using test_support::repeat;

class RepositoryDictionary : public testing::Test {
protected:
    // ASSERT_TRUE works here because SetUp returns void, and a fatal failure in it keeps the test
    // body from running. The accessors below may therefore rely on m_repository having a value.
    void SetUp() override
    {
        auto opened = JsonRepository::open(m_scratch.path());
        ASSERT_TRUE(opened);
        m_repository.emplace(std::move(*opened));
    }

    JsonRepository& repository() { return *m_repository; }
    std::vector<DictionaryEntry> const& dictionary() { return m_repository->file().dictionary; }

    // Returns a copy, since the repository it was read from ends with this call.
    std::vector<DictionaryEntry> reopened_dictionary()
    {
        auto opened = JsonRepository::open(m_scratch.path());
        EXPECT_TRUE(opened);
        return opened->file().dictionary;
    }

    // Empty while there is no file, which lets a test tell "nothing written yet" from an empty
    // document.
    std::optional<std::string> data_file() { return read_file(m_repository->path()); }

    test_support::ScratchDirectory m_scratch;
    // Optional because the repository comes out of open, which can fail, and so cannot be built
    // along with the fixture.
    std::optional<JsonRepository> m_repository;
};

TEST_F(RepositoryDictionary, AddTrimsAndAppendsWithoutDuplicateCheck)
{
    // Taken before the call, as a lower bound for createdAt. The clock may not have moved on, so
    // the check accepts an equal value.
    std::uint64_t before = desktop::now_millis();
    auto first = repository().add_dictionary("  欧凯 ", " OK");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->spoken, "欧凯");
    EXPECT_EQ(first->replacement, "OK");
    EXPECT_GE(first->createdAt, before);
    EXPECT_EQ(first->createdAt, first->updatedAt);
    EXPECT_TRUE(first->id.starts_with("dict-"));

    // The same pair again, blanks included. It must become a second entry with an id of its own,
    // placed after the first.
    auto second = repository().add_dictionary("  欧凯 ", " OK");
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);
    ASSERT_EQ(dictionary().size(), 2u);
    EXPECT_EQ(dictionary()[0], *first);
    EXPECT_EQ(dictionary()[1], *second);
    EXPECT_EQ(reopened_dictionary(), dictionary());
}

TEST_F(RepositoryDictionary, ValidationCountsTheValuesAsPassed)
{
    // A null message marks a case that must be accepted.
    struct Case {
        char const* name;
        std::string spoken;
        std::string replacement;
        char const* message;
    };
    std::string const empty = "说法和替换文字都不能为空。";
    std::string const too_long = "单条词典的说法最多 120 个字，替换文字最多 240 个字。";
    // Limits count characters before trimming: 119 letters and two blanks make 121 and are
    // refused, although 119 would be stored. Characters are neither bytes nor UTF-16 units: 120
    // emoji take 480 bytes in UTF-8 and still fit. The ideographic space U+3000 counts as blank,
    // so a spoken form made of blanks is empty.
    Case const cases[] = {
        { "blank spoken", " \u3000", "x", empty.c_str() },
        { "empty replacement", "x", "", empty.c_str() },
        { "119 characters and two blanks", " " + repeat("a", 119) + " ", "x", too_long.c_str() },
        { "121 Chinese characters", repeat("词", 121), "x", too_long.c_str() },
        { "241-character replacement", "x", repeat("替", 241), too_long.c_str() },
        { "120 Chinese characters", repeat("词", 120), "x", nullptr },
        { "120 characters outside the BMP", repeat("😀", 120), repeat("😀", 240), nullptr },
    };
    for (auto const& c : cases) {
        auto added = repository().add_dictionary(c.spoken, c.replacement);
        if (c.message) {
            ASSERT_FALSE(added) << c.name;
            EXPECT_EQ(added.error().text(), c.message) << c.name;
        } else {
            EXPECT_TRUE(added) << c.name;
        }
    }
    // Two of the seven cases are valid, so a refused one must not have left an entry behind.
    EXPECT_EQ(dictionary().size(), 2u);
}

TEST_F(RepositoryDictionary, UpdateKeepsIdCreationAndPlace)
{
    auto a = repository().add_dictionary("a", "1");
    auto b = repository().add_dictionary("b", "2");
    ASSERT_TRUE(a && b);
    // New values are trimmed as they are when adding. The id, the creation time and the position
    // must survive, because the entry is changed in place and not removed and added again.
    auto changed = repository().update_dictionary(a->id, " A ", " one ");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->id, a->id);
    EXPECT_EQ(changed->createdAt, a->createdAt);
    EXPECT_GE(changed->updatedAt, a->updatedAt);
    EXPECT_EQ(changed->spoken, "A");
    EXPECT_EQ(changed->replacement, "one");
    ASSERT_EQ(dictionary().size(), 2u);
    EXPECT_EQ(dictionary()[0], *changed);
    // The neighbour must be untouched.
    EXPECT_EQ(dictionary()[1], *b);
    EXPECT_EQ(reopened_dictionary(), dictionary());
}

TEST_F(RepositoryDictionary, UpdateFailures)
{
    ASSERT_TRUE(repository().add_dictionary("a", "1"));
    // Taken after a successful add, so there is a real file for the failed updates to leave alone.
    auto before = data_file();
    auto missing = repository().update_dictionary("dict-0-0", "x", "y");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "找不到要编辑的词典条目。");
    // Validation comes before the lookup.
    auto invalid = repository().update_dictionary("dict-0-0", "", "y");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().text(), "说法和替换文字都不能为空。");
    EXPECT_EQ(data_file(), before);
}

TEST_F(RepositoryDictionary, UpdateTouchesOnlyTheFirstOfSharedIds)
{
    // The repository makes distinct ids itself, so two entries with one id have to be written by
    // hand.
    std::string const shared = R"({"id":"same","spoken":"s","replacement":"r","createdAt":1,"updatedAt":1})";
    test_support::write_file(m_repository->path(), R"({"version":1,"settings":{},"dictionary":[)" + shared + "," + shared + R"(],"history":[]})");
    // A second repository is needed: the fixture's own was opened before the file was written and
    // does not know these entries.
    auto opened = JsonRepository::open(m_scratch.path());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->update_dictionary("same", "x", "y"));
    EXPECT_EQ(opened->file().dictionary[0].spoken, "x");
    EXPECT_EQ(opened->file().dictionary[1].spoken, "s");
    // Deleting goes further than updating and removes both entries with the id, including the one
    // whose spoken form was just changed to "x".
    EXPECT_EQ(opened->delete_dictionary("same"), true);
    EXPECT_TRUE(opened->file().dictionary.empty());
}

TEST_F(RepositoryDictionary, DeleteUnknownIdWritesNothing)
{
    auto a = repository().add_dictionary("a", "1");
    auto b = repository().add_dictionary("b", "2");
    ASSERT_TRUE(a && b);
    // The file holds both entries here; the unknown id must leave its bytes unchanged.
    auto before = data_file();
    EXPECT_EQ(repository().delete_dictionary("nothing"), false);
    EXPECT_EQ(data_file(), before);
    EXPECT_EQ(repository().delete_dictionary(a->id), true);
    EXPECT_EQ(reopened_dictionary(), std::vector<DictionaryEntry> { *b });
}

TEST_F(RepositoryDictionary, ContextFromTheStoredEntries)
{
    // With no entries there is no context at all, rather than an empty string.
    EXPECT_EQ(repository().dictionary_context(1800), std::nullopt);
    ASSERT_TRUE(repository().add_dictionary("欧凯", "OK"));
    ASSERT_TRUE(repository().add_dictionary("gpt", "GPT"));
    // "GPT OK" is exactly six characters long, so the limit is inclusive, and the term that no
    // longer fits is left out whole. With more room 欧凯 follows, while the spoken "gpt" is not
    // repeated beside "GPT".
    EXPECT_EQ(repository().dictionary_context(6), "GPT OK");
    EXPECT_EQ(repository().dictionary_context(1800), "GPT OK 欧凯");
    // No room gives the same result as no entries.
    EXPECT_EQ(repository().dictionary_context(0), std::nullopt);
}

TEST_F(RepositoryDictionary, ImportAddsNewFormsInOneWrite)
{
    ASSERT_TRUE(repository().add_dictionary("abc", "ABC"));
    auto report = repository().import_dictionary_text("CSV", "spoken,replacement\nAbc,x\nabc,y\n\"a,b\",c\nnew,1\nnew,2\nbad\n");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->imported, 3u);
    EXPECT_EQ(report->skipped, 3u);
    // Skipping a known form is not an error, so the malformed line alone is reported. Its number,
    // 7, includes the header.
    EXPECT_EQ(report->errors, std::vector<std::string> { "第 7 行需要两列 spoken,replacement，实际为 1 列。" });
    EXPECT_FALSE(report->cancelled);

    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto const& entry : dictionary())
        pairs.emplace_back(entry.spoken, entry.replacement);
    // The stored entry keeps its place and its replacement, and imported ones follow in the order
    // of the text. For a form given twice the first replacement, 1, wins.
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>> { { "abc", "ABC" }, { "Abc", "x" }, { "a,b", "c" }, { "new", "1" } }));
    // Entries made in one import may share a millisecond, so their ids must differ by more than
    // the time.
    std::set<std::string> ids;
    for (auto const& entry : dictionary()) {
        EXPECT_TRUE(entry.id.starts_with("dict-"));
        EXPECT_EQ(entry.createdAt, entry.updatedAt);
        ids.insert(entry.id);
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(reopened_dictionary(), dictionary());
}

TEST_F(RepositoryDictionary, ImportWithNothingNewWritesNothing)
{
    // Nothing can be imported from these three lines. Two count as skipped, but just one gives an
    // error text.
    auto report = repository().import_dictionary_text("txt", "\nspoken\treplacement\nbad line\n");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->imported, 0u);
    EXPECT_EQ(report->skipped, 2u);
    EXPECT_EQ(report->errors.size(), 1u);
    // A missing file is the proof: neither the open nor the import has written anything.
    EXPECT_FALSE(data_file());
}

}
