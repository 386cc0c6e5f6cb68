/*
 * Expresses each clean-up rule as one bounded scan: the rule picks the pattern, the replacement,
 * the test on neighbouring characters and the folding. A scan that accepts an occurrence writes
 * its result into the scratch buffer, which then swaps places with the text, so the next rule
 * reads what the last one left. The functions returning a string run a single rule on their own
 * copy of the input.
 */
#include "core/cleanup_rules.h"

#include "core/cleanup.h"
#include "core/cleanup_scan.h"

#include <algorithm>
#include <array>

namespace core {

namespace cleanup_detail {

namespace {

struct SpokenMark {
    std::string_view spoken;
    std::string_view mark;
};

// Applied row by row in this order: "换行符" must go before "换行", which
// would otherwise leave a stray "符".
constexpr std::array<SpokenMark, 11> SPOKEN_MARKS { {
    { "换行符", "\n" },
    { "换行", "\n" },
    { "逗号", "，" },
    { "句号", "。" },
    { "问号", "？" },
    { "感叹号", "！" },
    { "冒号", "：" },
    { "分号", "；" },
    { "顿号", "、" },
    { "左括号", "（" },
    { "右括号", "）" },
} };

// Bytes of a multi-byte UTF-8 character fall outside these ranges whether char is signed or not,
// so one such character makes a form not whole-word.
bool is_word_byte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool apply_scan(WorkText& work, std::string_view pattern, std::string_view replacement, Boundary boundary,
    Folding folding = Folding::Exact, std::vector<std::size_t>* inserted_at = nullptr,
    std::optional<std::size_t> max_output = std::nullopt)
{
    if (!bounded_scan(work.text, pattern, replacement, boundary, folding, work.scratch, inserted_at, max_output))
        return false;
    // Swapped only on success: a scan stopped by `max_output` may leave a partial result in
    // scratch.
    work.text.swap(work.scratch);
    return true;
}

}

bool apply_dictionary_entry(WorkText& work, std::string_view from, std::string_view to,
    std::vector<std::size_t>* inserted_at, std::optional<std::size_t> max_output)
{
    // A spoken form of letters and digits is a word of its own: "gpt" must
    // not replace the end of "chatgpt". Any other form (Chinese, with a
    // blank or a hyphen) is replaced wherever it stands.
    bool const whole_word = std::all_of(from.begin(), from.end(), is_word_byte);
    // An empty `from` counts as a whole word too, but the scan accepts no empty pattern.
    return apply_scan(work, from, to, whole_word ? Boundary::NotWordCharacter : Boundary::Anywhere, Folding::Exact, inserted_at,
        max_output);
}

void apply_spoken_punctuation(WorkText& work)
{
    // "你好 句号" becomes "你好 。", while "这个句号" stays, because 个 is neither white space nor
    // punctuation.
    for (SpokenMark const& row : SPOKEN_MARKS)
        apply_scan(work, row.spoken, row.mark, Boundary::SpaceOrPunctuation);
}

void apply_phrase_removal(WorkText& work, std::string_view phrase, bool ascii_case_insensitive)
{
    // Only the phrase itself goes: removing "um" from "a um b" leaves both blanks.
    apply_scan(work, phrase, {}, Boundary::SpaceOrPunctuation,
        ascii_case_insensitive ? Folding::AsciiCaseInsensitive : Folding::Exact);
}

}

bool is_punctuation(char32_t scalar)
{
    if (scalar < 0x80)
        return (scalar >= 0x21 && scalar <= 0x2F) || (scalar >= 0x3A && scalar <= 0x40)
            || (scalar >= 0x5B && scalar <= 0x60) || (scalar >= 0x7B && scalar <= 0x7E);
    switch (scalar) {
    case U'—':
    case U'‘':
    case U'’':
    case U'“':
    case U'”':
    case U'…':
    case U'、':
    case U'。':
    case U'【':
    case U'】':
    case U'！':
    case U'（':
    case U'）':
    case U'，':
    case U'：':
    case U'；':
    case U'？':
        return true;
    default:
        return false;
    }
}

std::string replace_dictionary_entry(std::string_view text, std::string_view from, std::string_view to)
{
    cleanup_detail::WorkText work { .text = std::string(text), .scratch = {} };
    cleanup_detail::apply_dictionary_entry(work, from, to);
    // A member of a local is not moved implicitly; without std::move the string would be copied.
    return std::move(work.text);
}

std::string replace_spoken_punctuation(std::string_view text)
{
    cleanup_detail::WorkText work { .text = std::string(text), .scratch = {} };
    cleanup_detail::apply_spoken_punctuation(work);
    return std::move(work.text);
}

std::string remove_phrase_at_boundaries(std::string_view text, std::string_view phrase, bool ascii_case_insensitive)
{
    cleanup_detail::WorkText work { .text = std::string(text), .scratch = {} };
    cleanup_detail::apply_phrase_removal(work, phrase, ascii_case_insensitive);
    return std::move(work.text);
}

}
