/*
 * Checks how the text of an import file becomes a plan: the pairs to add and a report of what was
 * imported, skipped or refused. Tables of cases run through one helper that compares the pairs and
 * the report together. Each line is judged on its own, so a bad line yields a numbered message and
 * the lines after it are still read. Further tests cover the cap on listed messages, forms already
 * in the dictionary, the choice of format by extension, and the report's JSON.
 */
#include "desktop/repository/dictionary_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using desktop::DictionaryEntry;
using desktop::ImportFormat;
using desktop::ImportReport;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Errors = std::vector<std::string>;

// The imported count has no field of its own, since it must equal the number of pairs. Skipped
// covers blank lines, headers and repeated spoken forms; refused lines go to errors instead.
struct ImportCase {
    char const* name;
    ImportFormat format;
    std::string content;
    Pairs pairs;
    std::uint64_t skipped;
    Errors errors;
};

// Reduces the plan to plain pairs in planned order, so that one comparison checks content, order
// and count.
Pairs pairs_of(desktop::ImportPlan const& plan)
{
    Pairs pairs;
    for (auto const& pair : plan.pairs)
        pairs.emplace_back(pair.spoken, pair.replacement);
    return pairs;
}

// The dictionary is empty unless a test passes entries. Messages are compared in full, so both the
// line number and the wording matter.
void expect_plan(ImportCase const& c, std::vector<DictionaryEntry> const& existing = {})
{
    auto plan = desktop::plan_dictionary_import(c.format, c.content, existing);
    EXPECT_EQ(pairs_of(plan), c.pairs) << c.name;
    EXPECT_EQ(plan.report.imported, c.pairs.size()) << c.name;
    EXPECT_EQ(plan.report.skipped, c.skipped) << c.name;
    EXPECT_EQ(plan.report.errors, c.errors) << c.name;
    EXPECT_FALSE(plan.report.cancelled) << c.name;
}

TEST(DictionaryImport, TextLines)
{
    // A line is trimmed, then split at its first tab, or at an arrow if it has no tab. So
    // "a=>b\tc" gives "a=>b" and "c", while "欧凯\t" loses its tab to the trimming and fails as a
    // line without separator, not as one with an empty part. Headers match in any capitals, but
    // spoken forms do not: "k" and "K" are two entries. A final line break adds no blank line to
    // the skipped count.
    ImportCase const cases[] = {
        { "tab, arrow, tab wins over an earlier arrow", ImportFormat::Text, "欧凯\tOK\ngpt=>GPT\na=>b\tc\n",
            { { "欧凯", "OK" }, { "gpt", "GPT" }, { "a=>b", "c" } }, 0, {} },
        { "further tabs belong to the replacement", ImportFormat::Text, "x\ty\tz", { { "x", "y\tz" } }, 0, {} },
        { "parts are trimmed", ImportFormat::Text, "  欧凯 \u3000=>  OK  ", { { "欧凯", "OK" } }, 0, {} },
        { "a trailing tab is trimmed before the split", ImportFormat::Text, "欧凯\t",
            {}, 0, { "第 1 行格式错误：请使用 spoken<TAB>replacement 或 spoken=>replacement。" } },
        { "empty part fails validation", ImportFormat::Text, "=>x",
            {}, 0, { "第 1 行：说法和替换文字都不能为空。" } },
        { "blank lines count and are skipped", ImportFormat::Text, "\n\nfoo",
            {}, 2, { "第 3 行格式错误：请使用 spoken<TAB>replacement 或 spoken=>replacement。" } },
        { "CRLF line breaks", ImportFormat::Text, "a=>1\r\nb=>2\r\n", { { "a", "1" }, { "b", "2" } }, 0, {} },
        { "headers anywhere", ImportFormat::Text, "SPOKEN=>replacement\na=>1\nspoken\treplacement\n",
            { { "a", "1" } }, 2, {} },
        { "a spoken form twice: first kept", ImportFormat::Text, "k=>1\nk=>2\nK=>3", { { "k", "1" }, { "K", "3" } }, 1, {} },
        { "one leading byte-order mark is ignored", ImportFormat::Text, "\xEF\xBB\xBFspoken=>replacement\nk=>v",
            { { "k", "v" } }, 1, {} },
        { "a second byte-order mark is text", ImportFormat::Text, "\xEF\xBB\xBF\xEF\xBB\xBFk=>v",
            { { "\xEF\xBB\xBFk", "v" } }, 0, {} },
        { "empty content", ImportFormat::Text, "", {}, 0, {} },
    };
    for (auto const& c : cases)
        expect_plan(c);
}

TEST(DictionaryImport, CsvLines)
{
    ImportCase const cases[] = {
        { "plain pair, header skipped", ImportFormat::Csv, "Spoken,Replacement\n欧凯,OK", { { "欧凯", "OK" } }, 1, {} },
        { "quotes protect commas", ImportFormat::Csv, "\"a,b\",c", { { "a,b", "c" } }, 0, {} },
        { "doubled quote inside quotes", ImportFormat::Csv, "\"\"\"hi\"\"\",x", { { "\"hi\"", "x" } }, 0, {} },
        { "quotes open and close inside a field", ImportFormat::Csv, "x\"a,b\"y,z", { { "xa,by", "z" } }, 0, {} },
        { "fields are trimmed", ImportFormat::Csv, " a , \" b \" ", { { "a", "b" } }, 0, {} },
        { "CRLF and blank lines", ImportFormat::Csv, "a,1\r\n\r\nb,2\r\n", { { "a", "1" }, { "b", "2" } }, 1, {} },
        { "empty replacement", ImportFormat::Csv, "a,", {}, 0, { "第 1 行：说法和替换文字都不能为空。" } },
        { "three fields", ImportFormat::Csv, "a,b,c", {}, 0, { "第 1 行需要两列 spoken,replacement，实际为 3 列。" } },
        { "one field", ImportFormat::Csv, "x,y\nabc", { { "x", "y" } }, 0, { "第 2 行需要两列 spoken,replacement，实际为 1 列。" } },
        { "unclosed quote", ImportFormat::Csv, "\"a,b", {}, 0, { "第 1 行 CSV 格式错误：引号没有闭合" } },
        { "arrow is no separator in CSV", ImportFormat::Csv, "a=>b", {}, 0, { "第 1 行需要两列 spoken,replacement，实际为 1 列。" } },
        { "every field counts, though only two are kept", ImportFormat::Csv, "a,b" + std::string(50'000, ','), {}, 0,
            { "第 1 行需要两列 spoken,replacement，实际为 50002 列。" } },
        { "quotes still count past the second field", ImportFormat::Csv, "a,b,\"c,d", {}, 0, { "第 1 行 CSV 格式错误：引号没有闭合" } },
        { "a doubled quote in a third field", ImportFormat::Csv, "a,b,\"x\"\"y\"", {}, 0, { "第 1 行需要两列 spoken,replacement，实际为 3 列。" } },
        { "errors in line order, import goes on", ImportFormat::Csv, "a,b,c\n\"x\nok,1\n,",
            { { "ok", "1" } }, 0,
            { "第 1 行需要两列 spoken,replacement，实际为 3 列。", "第 2 行 CSV 格式错误：引号没有闭合", "第 4 行：说法和替换文字都不能为空。" } },
    };
    for (auto const& c : cases)
        expect_plan(c);
}

// The two lengths lie on either side of the limit of 120. Each of these characters takes three
// bytes in UTF-8, so 119 of them are 357 bytes and would be refused if bytes were counted.
TEST(DictionaryImport, LengthLimitsOnTrimmedParts)
{
    std::string spoken119;
    for (int i = 0; i < 119; ++i)
        spoken119 += "词";
    std::string spoken121 = spoken119 + "词词";
    ImportCase const cases[] = {
        // Surrounding blanks do not count once the line is trimmed.
        { "119 characters with blanks around", ImportFormat::Text, " " + spoken119 + " => x", { { spoken119, "x" } }, 0, {} },
        { "121 characters", ImportFormat::Text, spoken121 + "=>x", {}, 0,
            { "第 1 行：单条词典的说法最多 120 个字，替换文字最多 240 个字。" } },
    };
    for (auto const& c : cases)
        expect_plan(c);
}

// A file of many bad lines lists the first messages and counts the rest,
// so the reply stays small however many lines fail.
TEST(DictionaryImport, ListsTheFirstErrorsAndCountsTheRest)
{
    for (auto format : { ImportFormat::Text, ImportFormat::Csv }) {
        std::string content;
        for (int i = 0; i < 250; ++i)
            content += i != 120 ? "bad line\n" : format == ImportFormat::Text ? "ok=>1\n" : "ok,1\n";
        auto const plan = desktop::plan_dictionary_import(format, content, {});
        ASSERT_EQ(plan.report.errors.size(), desktop::kMaxListedImportErrors);
        EXPECT_EQ(plan.report.more_errors, 249 - desktop::kMaxListedImportErrors);
        EXPECT_EQ(plan.report.error_count(), 249U);
        EXPECT_TRUE(plan.report.errors.front().starts_with("第 1 行")) << plan.report.errors.front();
        EXPECT_TRUE(plan.report.errors.back().starts_with("第 100 行")) << plan.report.errors.back();
        EXPECT_EQ(plan.report.imported, 1U) << "the good line is imported past the listed errors";
    }
}

TEST(DictionaryImport, ExistingSpokenFormsAreSkippedByteForByte)
{
    // The stored form "abc" blocks only the same bytes. "Abc" is planned as a new pair, while
    // "abc=>y" is skipped without an error and plans no change to the stored replacement.
    std::vector<DictionaryEntry> existing { { .id = "dict-1-1", .spoken = "abc", .replacement = "ABC", .createdAt = 1, .updatedAt = 1 } };
    expect_plan({ "other capitals are a new form", ImportFormat::Text, "Abc=>x", { { "Abc", "x" } }, 0, {} }, existing);
    expect_plan({ "same form, other replacement", ImportFormat::Text, "abc=>y", {}, 1, {} }, existing);
}

// The extension comes without its dot. Only "csv", in any capitals, selects CSV; others, or none
// at all, are read as text, which suits "tsv" because text lines split at tabs.
TEST(DictionaryImport, FormatFromExtension)
{
    EXPECT_EQ(desktop::import_format_for("csv"), ImportFormat::Csv);
    EXPECT_EQ(desktop::import_format_for("CSV"), ImportFormat::Csv);
    EXPECT_EQ(desktop::import_format_for("Csv"), ImportFormat::Csv);
    EXPECT_EQ(desktop::import_format_for("txt"), ImportFormat::Text);
    EXPECT_EQ(desktop::import_format_for("tsv"), ImportFormat::Text);
    EXPECT_EQ(desktop::import_format_for(std::nullopt), ImportFormat::Text);
}

TEST(DictionaryImport, ReportJson)
{
    // The JSON is compared as a string, so the order of the keys counts as well. "moreErrors" is
    // written even when it is 0, and a cancelled import still answers every key, with zero counts
    // and an empty list.
    ImportReport report { .imported = 2, .skipped = 1, .cancelled = false, .errors = { "第 3 行：说法和替换文字都不能为空。" } };
    EXPECT_EQ(report.to_json(), R"({"imported":2,"skipped":1,"cancelled":false,"errors":["第 3 行：说法和替换文字都不能为空。"],"moreErrors":0})");
    EXPECT_EQ(ImportReport { .cancelled = true }.to_json(), R"({"imported":0,"skipped":0,"cancelled":true,"errors":[],"moreErrors":0})");
    report.more_errors = 7;
    EXPECT_EQ(report.to_json(), R"({"imported":2,"skipped":1,"cancelled":false,"errors":["第 3 行：说法和替换文字都不能为空。"],"moreErrors":7})");
}

}
