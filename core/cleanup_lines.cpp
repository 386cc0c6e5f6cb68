// The clean-up's line-wise steps: adjacent repetitions and the final
// whitespace and punctuation normalisation.
#include "core/cleanup.h"

#include "core/text.h"
#include "core/utf8.h"

#include <array>

namespace core {

namespace {

bool is_punctuation_at(Utf8Scalar const& scalar)
{
    return scalar.valid && is_punctuation(scalar.value);
}

std::string_view strip_punctuation(std::string_view word)
{
    std::size_t start = 0;
    while (start < word.size()) {
        Utf8Scalar scalar = decode_utf8_at(word, start);
        if (!is_punctuation_at(scalar))
            break;
        start += scalar.length;
    }
    std::size_t end = word.size();
    while (end > start) {
        Utf8Scalar scalar = decode_utf8_before(word, end);
        if (!is_punctuation_at(scalar))
            break;
        end = scalar.offset;
    }
    return word.substr(start, end - start);
}

// The full-width marks after which a space goes.
constexpr std::array<char32_t, 7> CLOSING_MARKS { U'，', U'。', U'、', U'；', U'：', U'？', U'！' };
// The marks that may not open a line.
constexpr std::array<std::string_view, 4> LEADING_MARKS { "，", "、", "；", "：" };

bool is_closing_mark(char32_t c)
{
    for (char32_t mark : CLOSING_MARKS) {
        if (mark == c)
            return true;
    }
    return false;
}

std::string_view strip_leading_marks(std::string_view line)
{
    bool stripped = true;
    while (stripped) {
        stripped = false;
        for (std::string_view mark : LEADING_MARKS) {
            if (line.starts_with(mark)) {
                line.remove_prefix(mark.size());
                stripped = true;
            }
        }
    }
    return line;
}

void append_joined_words(std::string& out, std::string_view line)
{
    bool first = true;
    for (std::string_view word : split_whitespace(line)) {
        if (!first)
            out.push_back(' ');
        out.append(word);
        first = false;
    }
}

// Steps 1 to 3 of a line, in one pass over its single-spaced form: no space
// before punctuation, none after a closing full-width mark. The marks'
// replacements may run as one pass because the line holds single spaces
// only, each after a character that no replacement removes.
std::string tidy_line(std::string_view line)
{
    std::string spaced;
    spaced.reserve(line.size());
    append_joined_words(spaced, line);

    std::string rebuilt;
    rebuilt.reserve(spaced.size());
    for (Utf8Scalar scalar : Utf8Scalars(spaced)) {
        if (is_punctuation_at(scalar) && !rebuilt.empty() && rebuilt.back() == ' ')
            rebuilt.pop_back();
        rebuilt.append(spaced, scalar.offset, scalar.length);
    }

    std::string tidy;
    tidy.reserve(rebuilt.size());
    bool after_closing_mark = false;
    for (Utf8Scalar scalar : Utf8Scalars(rebuilt)) {
        if (!(after_closing_mark && scalar.value == U' '))
            tidy.append(rebuilt, scalar.offset, scalar.length);
        after_closing_mark = scalar.valid && is_closing_mark(scalar.value);
    }
    return tidy;
}

}

std::string remove_adjacent_repetitions(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool first_line = true;
    for (std::string_view line : split_lines(text)) {
        if (!first_line)
            out.push_back('\n');
        first_line = false;

        // A word made only of punctuation has an empty key: it stays, and
        // the word after it is still compared with the one before it.
        std::string last_key;
        bool first_word = true;
        for (std::string_view word : split_whitespace(line)) {
            std::string key = to_lowercase(strip_punctuation(word));
            if (!key.empty()) {
                if (key == last_key)
                    continue;
                last_key = std::move(key);
            }
            if (!first_word)
                out.push_back(' ');
            out.append(word);
            first_word = false;
        }
    }
    return out;
}

std::string normalize_whitespace_and_punctuation(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::string_view line : split_lines(text)) {
        std::string const tidy = tidy_line(line);
        std::string_view const kept = trim(strip_leading_marks(trim(tidy)));
        if (kept.empty())
            continue;
        if (!out.empty())
            out.push_back('\n');
        out.append(kept);
    }
    return out;
}

}
