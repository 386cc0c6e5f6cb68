// The clean-up's line-wise steps: adjacent repetitions and the final
// whitespace and punctuation normalisation. Both write every line straight
// into one output text, with no copy per line or per word.
#include "core/cleanup.h"
#include "core/cleanup_rules.h"

#include "core/text.h"
#include "core/utf8.h"

#include <algorithm>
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

bool is_closing_mark(Utf8Scalar const& scalar)
{
    return scalar.valid && std::find(CLOSING_MARKS.begin(), CLOSING_MARKS.end(), scalar.value) != CLOSING_MARKS.end();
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

// The spacing of the normalisation for one line: its words joined by one
// space, except that no space stands before punctuation or after a
// closing full-width mark. Spaces stand only between words and neither
// exception removes anything but a space, so a space goes exactly when
// the next word opens with punctuation or the previous one ends with a
// closing mark, which one pass can tell.
void append_tidy_line(std::string& out, std::string_view line)
{
    WhitespacePieces words(line);
    bool first = true;
    bool after_closing_mark = false;
    while (auto word = words.next()) {
        if (!first && !after_closing_mark && !is_punctuation_at(decode_utf8_at(*word, 0)))
            out.push_back(' ');
        first = false;
        out.append(*word);
        after_closing_mark = is_closing_mark(decode_utf8_before(*word, word->size()));
    }
}

// A key is the word without punctuation at its ends, lower-cased. Lower
// case never holds A-Z, so an ASCII word is compared with the last key by
// folding A-Z alone, without building its key.
class LastKey {
public:
    // Whether `word` repeats the last key; if not and its key is not
    // empty, it becomes the last key.
    bool repeats(std::string_view word)
    {
        std::string_view const core_part = strip_punctuation(word);
        if (core_part.empty())
            return false;
        if (is_ascii(core_part)) {
            if (equals_ignoring_ascii_case(core_part, m_key))
                return true;
            m_key.assign(core_part);
            std::transform(m_key.begin(), m_key.end(), m_key.begin(), ascii_to_lower);
            return false;
        }
        std::string key = to_lowercase(core_part);
        if (key == m_key)
            return true;
        m_key = std::move(key);
        return false;
    }

    void clear() { m_key.clear(); }

private:
    std::string m_key;
};

}

namespace cleanup_detail {

void remove_adjacent_repetitions_into(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    LastKey last_key;
    bool first_line = true;
    for (std::string_view line : split_lines(text)) {
        if (!first_line)
            out.push_back('\n');
        first_line = false;
        last_key.clear();

        // A word made only of punctuation has an empty key: it stays, and
        // the word after it is still compared with the one before it.
        WhitespacePieces words(line);
        bool first_word = true;
        while (auto word = words.next()) {
            if (last_key.repeats(*word))
                continue;
            if (!first_word)
                out.push_back(' ');
            out.append(*word);
            first_word = false;
        }
    }
}

void normalize_whitespace_and_punctuation_into(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (std::string_view line : split_lines(text)) {
        std::size_t const separator = out.size();
        if (!out.empty())
            out.push_back('\n');
        std::size_t const line_start = out.size();
        append_tidy_line(out, line);

        std::string_view const tidy = std::string_view(out).substr(line_start);
        std::string_view const kept = trim(strip_leading_marks(trim(tidy)));
        if (kept.empty()) {
            out.resize(separator);
            continue;
        }
        std::size_t const kept_start = static_cast<std::size_t>(kept.data() - tidy.data());
        std::size_t const kept_size = kept.size();
        out.erase(line_start, kept_start);
        out.resize(line_start + kept_size);
    }
}

}

std::string remove_adjacent_repetitions(std::string_view text)
{
    std::string out;
    cleanup_detail::remove_adjacent_repetitions_into(text, out);
    return out;
}

std::string normalize_whitespace_and_punctuation(std::string_view text)
{
    std::string out;
    cleanup_detail::normalize_whitespace_and_punctuation_into(text, out);
    return out;
}

}
