/*
 * Holds bounded_scan to the output of reference_scan, a direct search that starts again at each
 * cursor, over random texts and every pairing of the listed boundary rules and foldings. A fixed
 * table then pins what that comparison passes over: the return value, the output when nothing is
 * replaced, and the offsets of the insertions. OccurrenceFinder is tested separately, because it
 * reports raw matches, overlapping ones included, with no boundary rule.
 */
#include "core/cleanup_scan.h"

#include "core/cleanup.h"
#include "core/text.h"
#include "core/utf8.h"
#include "support/random_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

namespace {

using core::cleanup_detail::Boundary;
using core::cleanup_detail::Folding;

// The scan as plainly written: search again from the cursor every time.
std::string reference_scan(std::string_view text, std::string_view pattern, std::string_view replacement,
    Boundary boundary, Folding folding)
{
    // Compares byte by byte. The length check has to come first, as it keeps text[at + i] inside
    // the text. The pattern must not be empty: an empty match that passed the boundary would leave
    // the cursor where it is, and the scan would not end.
    auto matches_at = [&](std::size_t at) {
        if (at + pattern.size() > text.size())
            return false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            char a = text[at + i];
            char b = pattern[i];
            if (folding == Folding::AsciiCaseInsensitive) {
                a = core::ascii_to_lower(a);
                b = core::ascii_to_lower(b);
            }
            if (a != b)
                return false;
        }
        return true;
    };
    // Judges the character on one side of a match. No character at all, at the start or end of the
    // text, passes under each rule.
    auto passes = [&](std::optional<core::Utf8Scalar> s) {
        if (!s || boundary == Boundary::Anywhere)
            return true;
        // The test for values below 0x80 comes before isalnum, which is only defined for the
        // unsigned char range and EOF. Characters outside ASCII and ill-formed bytes are therefore
        // not word characters, so "嗯" beside a match does not block it under NotWordCharacter.
        bool const word = s->valid && s->value < 0x80 && std::isalnum(static_cast<int>(s->value));
        if (boundary == Boundary::NotWordCharacter)
            return !word;
        // This rule is stricter: the neighbour must be well formed and be white space or
        // punctuation, so an ill-formed byte blocks the match.
        return s->valid && (core::is_white_space(s->value) || core::is_punctuation(s->value));
    };
    std::string out;
    std::size_t cursor = 0;
    while (cursor < text.size()) {
        std::size_t at = cursor;
        while (at < text.size() && !matches_at(at))
            ++at;
        if (at >= text.size()) {
            out.append(text.substr(cursor));
            break;
        }
        std::size_t const end = at + pattern.size();
        // Both neighbours are read from the source text, not from the output. An earlier
        // replacement therefore cannot change whether a later match passes.
        std::optional<core::Utf8Scalar> before;
        std::optional<core::Utf8Scalar> after;
        if (at > 0)
            before = core::decode_utf8_before(text, at);
        if (end < text.size())
            after = core::decode_utf8_at(text, end);
        if (passes(before) && passes(after)) {
            out.append(text.substr(cursor, at - cursor));
            out.append(replacement);
            cursor = end;
        } else {
            // After a rejected match the scan moves on by one character, not by the whole pattern,
            // so that an overlapping match is still tried. With "a a" in "ba a a" under
            // SpaceOrPunctuation, the match at 1 fails because of the "b"; the scan goes on from
            // 2, and the match at 3 passes.
            std::size_t const first = core::decode_utf8_at(text, at).length;
            out.append(text.substr(cursor, at + first - cursor));
            cursor = at + first;
        }
    }
    return out;
}

// Few distinct pieces, so that patterns occur often and overlap.
char const* const kScanPieces[] = { "a", "A", "b", " ", "，", "嗯", "-", "1" };

TEST(BoundedScan, AgreesWithThePlainScanOnRandomTexts)
{
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> length(1, 4);
    Boundary const boundaries[] = { Boundary::NotWordCharacter, Boundary::SpaceOrPunctuation, Boundary::Anywhere };
    Folding const foldings[] = { Folding::Exact, Folding::AsciiCaseInsensitive };
    for (int round = 0; round < 3000; ++round) {
        std::string const text = test_support::random_text(random, kScanPieces, 24);
        std::string const pattern = test_support::random_text(random, kScanPieces, length(random));
        for (Boundary boundary : boundaries) {
            for (Folding folding : foldings) {
                // The replacement "<>" shares no character with the pieces, so the output shows
                // plainly where each replacement went.
                std::string const expected = reference_scan(text, pattern, "<>", boundary, folding);
                std::string actual;
                // On false the scan leaves the output string alone, so the caller has to go on
                // with the text it already has. The reference returns the full text in that case.
                if (!core::cleanup_detail::bounded_scan(text, pattern, "<>", boundary, folding, actual))
                    actual = text;
                ASSERT_EQ(actual, expected) << "text «" << text << "» pattern «" << pattern << "» boundary "
                                            << static_cast<int>(boundary) << " folding " << static_cast<int>(folding);
            }
        }
    }
}

TEST(BoundedScan, ReportsWhetherAnythingWasReplaced)
{
    struct Case {
        std::string text;
        std::string pattern;
        std::string replacement;
        Boundary boundary;
        bool replaced;
        std::string out;
        // Offsets count bytes in the output, not in the source. In "abcb" the "b" stands at 1 and
        // 3, but after the first has become "xy" the second insertion begins at 4.
        std::vector<std::size_t> inserted_at;
    };
    Case const cases[] = {
        { "", "a", "b", Boundary::Anywhere, false, "untouched", {} },
        { "abc", "", "b", Boundary::Anywhere, false, "untouched", {} },
        { "abc", "x", "b", Boundary::Anywhere, false, "untouched", {} },
        { "abc", "b", "x", Boundary::NotWordCharacter, false, "untouched", {} },
        { "abcb", "b", "xy", Boundary::Anywhere, true, "axycxy", { 1, 4 } },
        { "a b", "a", "", Boundary::SpaceOrPunctuation, true, " b", { 0 } },
        // Replacing an occurrence by itself still counts as a replacement.
        { "b", "b", "b", Boundary::Anywhere, true, "b", { 0 } },
    };
    for (Case const& c : cases) {
        // The marker value shows that a scan which replaces nothing does not write to the output,
        // not even a copy of the text.
        std::string out = "untouched";
        std::vector<std::size_t> inserted_at;
        EXPECT_EQ(core::cleanup_detail::bounded_scan(c.text, c.pattern, c.replacement, c.boundary, Folding::Exact, out,
                      &inserted_at),
            c.replaced)
            << c.text;
        EXPECT_EQ(out, c.out) << c.text;
        EXPECT_EQ(inserted_at, c.inserted_at) << c.text;
    }
}

TEST(OccurrenceFinder, FindsOverlappingOccurrencesInOrder)
{
    struct Case {
        std::string text;
        std::string pattern;
        Folding folding;
        // Byte offsets, so in "中中中" the second match starts at 3, one character of 3 bytes further
        // on.
        std::vector<std::size_t> starts;
    };
    Case const cases[] = {
        { "aaaa", "aa", Folding::Exact, { 0, 1, 2 } },
        { "abababa", "aba", Folding::Exact, { 0, 2, 4 } },
        { "AbaBAba", "aba", Folding::AsciiCaseInsensitive, { 0, 2, 4 } },
        { "xyz", "xyzw", Folding::Exact, {} },
        { "中中中", "中中", Folding::Exact, { 0, 3 } },
        { "aabaabaaab", "aab", Folding::Exact, { 0, 3, 7 } },
    };
    for (Case const& c : cases) {
        // One finder serves all searches of a case, and each search begins further on than the
        // last.
        core::cleanup_detail::OccurrenceFinder finder(c.text, c.pattern, c.folding);
        std::vector<std::size_t> starts;
        std::size_t from = 0;
        while (auto start = finder.find(from)) {
            starts.push_back(*start);
            // Stepping one byte past the start, not past the match, is what brings out overlaps:
            // "aa" in "aaaa" is found at 0, 1 and 2, and the search from 3 finds nothing. The step
            // may land inside a multi-byte character, which the search has to cope with.
            from = *start + 1;
        }
        EXPECT_EQ(starts, c.starts) << c.text << " / " << c.pattern;
    }
}

}
