#include "core/cleanup_scan.h"

#include "core/cleanup.h"
#include "core/text.h"
#include "core/utf8.h"

#include <cstring>

namespace core::cleanup_detail {

namespace {

bool is_word_character(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An absent neighbour (at the start or the end of the text) always passes.
bool neighbour_passes(Boundary boundary, std::optional<Utf8Scalar> neighbour)
{
    if (!neighbour)
        return true;
    switch (boundary) {
    case Boundary::NotWordCharacter:
        return !neighbour->valid || !is_word_character(neighbour->value);
    case Boundary::SpaceOrPunctuation:
        return neighbour->valid && (is_white_space(neighbour->value) || is_punctuation(neighbour->value));
    case Boundary::Anywhere:
        return true;
    }
    return true;
}

bool occurrence_passes(Boundary boundary, std::string_view text, std::size_t start, std::size_t end)
{
    if (boundary == Boundary::Anywhere)
        return true;
    std::optional<Utf8Scalar> before;
    std::optional<Utf8Scalar> after;
    if (start > 0)
        before = decode_utf8_before(text, start);
    if (end < text.size())
        after = decode_utf8_at(text, end);
    return neighbour_passes(boundary, before) && neighbour_passes(boundary, after);
}

}

OccurrenceFinder::OccurrenceFinder(std::string_view text, std::string_view pattern, Folding folding)
    : m_text(text)
    , m_pattern(pattern)
    , m_folding(folding)
{
}

bool OccurrenceFinder::matches(std::size_t text_offset, std::size_t pattern_offset) const
{
    char const t = m_text[text_offset];
    char const p = m_pattern[pattern_offset];
    if (m_folding == Folding::Exact)
        return t == p;
    return ascii_to_lower(t) == ascii_to_lower(p);
}

void OccurrenceFinder::build_borders()
{
    std::size_t const length = m_pattern.size();
    auto same = [&](std::size_t a, std::size_t b) {
        if (m_folding == Folding::Exact)
            return m_pattern[a] == m_pattern[b];
        return ascii_to_lower(m_pattern[a]) == ascii_to_lower(m_pattern[b]);
    };
    m_borders.assign(length + 1, 0);
    std::size_t border = 0;
    for (std::size_t i = 1; i < length; ++i) {
        while (border > 0 && !same(i, border))
            border = m_borders[border];
        if (same(i, border))
            ++border;
        m_borders[i + 1] = border;
    }
}

// Knuth-Morris-Pratt over the bytes, so that a rejected occurrence costs no
// rescan of the bytes it covers. Without a partial match pending, an exact
// search hands the jump to the next whole occurrence to memmem, which is
// linear too and much faster on text that holds no occurrence.
std::optional<std::size_t> OccurrenceFinder::next()
{
    std::size_t const size = m_text.size();
    std::size_t const length = m_pattern.size();
    while (true) {
        if (m_matched == 0 && m_folding == Folding::Exact) {
            void const* hit = m_position < size
                ? memmem(m_text.data() + m_position, size - m_position, m_pattern.data(), length)
                : nullptr;
            if (!hit) {
                m_position = size;
                return std::nullopt;
            }
            m_position = static_cast<std::size_t>(static_cast<char const*>(hit) - m_text.data()) + length;
            m_matched = length;
        } else if (m_matched == 0) {
            // Folded, with nothing matched: skip to the next byte that can
            // open a match.
            char const lower = ascii_to_lower(m_pattern[0]);
            char const upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 'a' + 'A') : lower;
            char const* const data = m_text.data();
            while (m_position < size && data[m_position] != lower && data[m_position] != upper)
                ++m_position;
            if (m_position >= size)
                return std::nullopt;
            ++m_position;
            m_matched = 1;
        } else {
            if (m_position >= size)
                return std::nullopt;
            if (m_borders.empty())
                build_borders();
            while (m_matched > 0 && !matches(m_position, m_matched))
                m_matched = m_borders[m_matched];
            if (matches(m_position, m_matched))
                ++m_matched;
            ++m_position;
        }
        if (m_matched == length) {
            if (m_borders.empty())
                build_borders();
            m_matched = m_borders[length];
            return m_position - length;
        }
    }
}

std::optional<std::size_t> OccurrenceFinder::find(std::size_t from)
{
    while (auto start = next()) {
        if (*start >= from)
            return start;
    }
    return std::nullopt;
}

bool bounded_scan(std::string_view text, std::string_view pattern, std::string_view replacement, Boundary boundary,
    Folding folding, std::string& out, std::vector<std::size_t>* inserted_at, std::optional<std::size_t> max_output)
{
    // An empty pattern would match at the cursor without moving it.
    if (text.empty() || pattern.empty())
        return false;

    OccurrenceFinder finder(text, pattern, folding);
    bool replaced = false;
    // Rejected stretches are copied lazily, with the next accepted
    // occurrence or at the end.
    std::size_t copied = 0;
    std::size_t cursor = 0;
    std::size_t grown = 0;
    while (cursor < text.size()) {
        auto start = finder.find(cursor);
        if (!start)
            break;
        std::size_t const end = *start + pattern.size();
        if (occurrence_passes(boundary, text, *start, end)) {
            // Every accepted occurrence changes the length by the same
            // amount, so a result that grows is known to be too long as soon
            // as the occurrences accepted so far make it so.
            if (max_output && replacement.size() > pattern.size()) {
                grown += replacement.size() - pattern.size();
                if (text.size() + grown > *max_output)
                    return false;
            }
            if (!replaced) {
                out.clear();
                out.reserve(text.size());
            }
            out.append(text.substr(copied, *start - copied));
            if (inserted_at)
                inserted_at->push_back(out.size());
            out.append(replacement);
            copied = cursor = end;
            replaced = true;
        } else {
            // Past the occurrence's first character only, so an occurrence
            // that starts inside the rejected one is still found.
            cursor = *start + decode_utf8_at(text, *start).length;
        }
    }
    if (!replaced)
        return false;
    out.append(text.substr(copied));
    return true;
}

}
