// The bounded scan behind the clean-up's dictionary, spoken-punctuation and
// filler rules: replace each occurrence of a pattern whose neighbouring
// characters pass a boundary test, left to right, without overlaps.
//
// Internal to the clean-up. Pure; any thread may call it. It runs in time
// linear in the text plus the pattern: the search never looks at a byte of
// the text twice more than the pattern's failure links allow, even when
// most occurrences are rejected.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::cleanup_detail {

enum class Boundary {
    // A neighbour passes when it is absent or not an ASCII letter or digit.
    NotWordCharacter,
    // A neighbour passes when it is absent, whitespace or punctuation.
    SpaceOrPunctuation,
    // Every neighbour passes.
    Anywhere,
};

enum class Folding {
    Exact,
    // A-Z match a-z; nothing else folds.
    AsciiCaseInsensitive,
};

// Finds the occurrences of a pattern in a text in increasing order of their
// start, overlapping ones included; `find` skips those that start before
// `from`. Calls must come with non-decreasing `from`, each past the
// occurrence returned before.
class OccurrenceFinder {
public:
    // `pattern` must not be empty.
    OccurrenceFinder(std::string_view text, std::string_view pattern, Folding folding);

    std::optional<std::size_t> find(std::size_t from);

private:
    std::optional<std::size_t> next();
    bool matches(std::size_t text_offset, std::size_t pattern_offset) const;
    void build_borders();

    std::string_view m_text;
    std::string_view m_pattern;
    Folding m_folding;
    // Text bytes up to m_position are consumed; the last m_matched of them
    // match the pattern's first m_matched bytes.
    std::size_t m_position { 0 };
    std::size_t m_matched { 0 };
    // m_borders[k]: the longest proper border of the pattern's first k
    // bytes. Built on the first full match only; most patterns never occur.
    std::vector<std::size_t> m_borders;
};

// Writes the scanned text with the accepted occurrences replaced into `out`
// and answers true, or answers false when no occurrence was accepted (an
// empty pattern accepts none); `out` is then left as it was. `out` keeps
// its capacity, so a buffer used again allocates nothing. `inserted_at`,
// when given, receives the offset in `out` of every replacement.
//
// With `max_output`, a scan whose result would be longer than that many
// bytes stops there and answers false as if nothing was accepted; `out`
// and `inserted_at` then hold a part of the result, to be ignored.
bool bounded_scan(std::string_view text, std::string_view pattern, std::string_view replacement, Boundary boundary,
    Folding folding, std::string& out, std::vector<std::size_t>* inserted_at = nullptr,
    std::optional<std::size_t> max_output = std::nullopt);

}
