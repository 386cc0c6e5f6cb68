/*
 * Turns the text of a dictionary file into a plan of pairs to add and a report. Each line is
 * trimmed, split by the chosen format, tested for being a header, validated and at last compared
 * with the known spoken forms. The first step that stops a line decides whether it counts as
 * skipped or rejected, so a line is counted once.
 */
#include "desktop/repository/dictionary_import.h"

#include "core/text.h"
#include "desktop/records/json_fields.h"
#include "desktop/records/result.h"
#include "desktop/repository/json_list.h"
#include "desktop/repository/json_records.h"

#include <fmt/format.h>

#include <unordered_set>

namespace desktop {

namespace {

// Editors on other systems save UTF-8 with a byte-order mark; it is not
// part of the first spoken form.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

using LineSplit = Result<ImportedPair, core::Error>;

LineSplit line_error(std::string text)
{
    return std::unexpected(core::Error::message(std::move(text)));
}

// Quotes open and close anywhere inside a field and are dropped; a doubled
// quote inside quotes stands for one quote. Only the first two fields are
// kept: a line of millions of commas is counted, not stored.
LineSplit split_csv_line(std::string_view line, std::size_t number)
{
    std::string fields[2];
    // Starts at one because a line without a comma still has one field. It goes on counting past
    // two so the message can give the real number of columns.
    std::size_t field_count = 1;
    std::string field;
    bool quoted = false;
    auto const end_field = [&] {
        if (field_count <= 2)
            fields[field_count - 1] = core::trim(field);
        field.clear();
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            // `"say ""hi"""` becomes `say "hi"`: the first quote opens, each doubled one adds a
            // quote, the last one closes. The second of a pair is stepped over, or it would close
            // the field on the next turn.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                if (field_count <= 2)
                    field += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            end_field();
            ++field_count;
        } else if (field_count <= 2) {
            field += c;
        }
    }
    // Lines are split one at a time, so a quoted field cannot continue on the next line.
    if (quoted)
        return line_error(fmt::format("第 {} 行 CSV 格式错误：引号没有闭合", number));
    // No comma follows the last field, so it is stored here. `a,b` ends with two fields; `a,b,`
    // ends with three and is refused.
    end_field();
    if (field_count != 2)
        return line_error(fmt::format("第 {} 行需要两列 spoken,replacement，实际为 {} 列。", number, field_count));
    return ImportedPair { std::move(fields[0]), std::move(fields[1]) };
}

// A TAB wins over "=>", wherever each stands.
LineSplit split_text_line(std::string_view line, std::size_t number)
{
    std::size_t separator_length = 1;
    auto at = line.find('\t');
    if (at == std::string_view::npos) {
        // The first arrow splits: `a=>b=>c` gives `a` and `b=>c`.
        at = line.find("=>");
        separator_length = 2;
    }
    if (at == std::string_view::npos)
        return line_error(fmt::format("第 {} 行格式错误：请使用 spoken<TAB>replacement 或 spoken=>replacement。", number));
    return ImportedPair { std::string(line.substr(0, at)), std::string(line.substr(at + separator_length)) };
}

// Asked of every line, so a header repeated further down is skipped too.
bool is_header(ImportedPair const& pair)
{
    return core::equals_ignoring_ascii_case(pair.spoken, "spoken")
        && core::equals_ignoring_ascii_case(pair.replacement, "replacement");
}

}

std::string ImportReport::to_json() const
{
    return compact_record(*this);
}

nlohmann::ordered_json ImportReport::to_json_value() const
{
    return record_json_value(*this);
}

// The extension comes without its dot; ".csv" would select text.
ImportFormat import_format_for(std::optional<std::string_view> extension)
{
    if (extension && core::equals_ignoring_ascii_case(*extension, "csv"))
        return ImportFormat::Csv;
    return ImportFormat::Text;
}

ImportPlan plan_dictionary_import(ImportFormat format, std::string_view content, std::span<DictionaryEntry const> existing)
{
    if (content.starts_with(kByteOrderMark))
        content.remove_prefix(kByteOrderMark.size());

    ImportPlan plan;
    std::unordered_set<std::string> known;
    known.reserve(existing.size());
    for (auto const& entry : existing)
        known.insert(entry.spoken);

    // After 103 rejected lines `errors` holds 100 messages and `more_errors` is 3.
    auto const reject = [&](std::string text) {
        if (plan.report.errors.size() < kMaxListedImportErrors)
            plan.report.errors.push_back(std::move(text));
        else
            ++plan.report.more_errors;
    };

    std::size_t number = 0;
    core::Lines lines(content);
    while (auto raw_line = lines.next()) {
        // Blank lines are numbered as well, so the messages name the line as it stands in the
        // file.
        ++number;
        std::string_view line = core::trim(*raw_line);
        if (line.empty()) {
            ++plan.report.skipped;
            continue;
        }
        auto split = format == ImportFormat::Csv ? split_csv_line(line, number) : split_text_line(line, number);
        if (!split) {
            reject(split.error().text());
            continue;
        }
        // The text splitter returns its parts untrimmed. Trimming before the checks keeps outer
        // spaces out of the length limits and out of the comparison with known forms.
        ImportedPair pair { std::string(core::trim(split->spoken)), std::string(core::trim(split->replacement)) };
        if (is_header(pair)) {
            ++plan.report.skipped;
            continue;
        }
        if (auto valid = validate_dictionary_values(pair.spoken, pair.replacement); !valid) {
            reject(fmt::format("第 {} 行：{}", number, valid.error().text()));
            continue;
        }
        // Inserting tests and records in one step, so the first line with a spoken form wins. It
        // comes after validation: a rejected line does not block a later valid one with the same
        // spoken form.
        if (!known.insert(pair.spoken).second) {
            ++plan.report.skipped;
            continue;
        }
        plan.pairs.push_back(std::move(pair));
        ++plan.report.imported;
    }
    return plan;
}

}
