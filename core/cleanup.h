// Transcript clean-up: fixed local rules that tidy a recognised transcript.
//
// In order: personal-dictionary replacements, spoken punctuation words,
// filler words, adjacent repeated words, and a final whitespace and
// punctuation normalisation. Pure functions over UTF-8 text that keep no
// state, cannot fail and touch only their arguments, so any thread may call
// them, several at once. Every rule works on Unicode scalar values; an
// ill-formed byte sequence is carried along as one character that is
// neither whitespace, punctuation nor a word character. Every step runs in
// time linear in the text (and the pattern), however the text is made.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace core {

// One personal-dictionary pair, borrowed from the caller for the call.
// `from` is the spoken form exactly as stored (untrimmed), `to` the text
// put in its place.
struct DictionaryReplacement {
    std::string_view from;
    std::string_view to;
};

struct CleanupOptions {
    bool enabled { false };
    bool remove_fillers { false };
    bool remove_repetitions { false };
    bool spoken_punctuation { false };
};

struct CleanupResult {
    std::string original;
    std::string cleaned;
    // `cleaned` differs from `original`, byte for byte.
    bool changed { false };
};

// The whole clean-up. With `enabled` off the text comes back unchanged and
// no rule runs; the replacements are read only with `enabled` on, the
// fillers only with `remove_fillers` on. A text that would clean to nothing
// but whitespace comes back unchanged.
CleanupResult cleanup_text_with_fillers(std::string_view text, CleanupOptions const& options,
    std::span<DictionaryReplacement const> replacements, std::span<std::string const> fillers);

// The steps. Each returns the text unchanged when its pattern is empty.
//
// A `from` made only of ASCII letters and digits is replaced only as a
// whole word, case-sensitively; any other `from` wherever it stands.
std::string replace_dictionary_entry(std::string_view text, std::string_view from, std::string_view to);
// "逗号" and the other spoken marks, where both neighbours are absent,
// whitespace or punctuation.
std::string replace_spoken_punctuation(std::string_view text);
// Removes `phrase` where both neighbours are absent, whitespace or
// punctuation; with `ascii_case_insensitive` A-Z match a-z.
std::string remove_phrase_at_boundaries(std::string_view text, std::string_view phrase, bool ascii_case_insensitive);
// Per line: drops a whitespace-separated word whose key (punctuation
// stripped from its ends, lower-cased) repeats the last non-empty key.
std::string remove_adjacent_repetitions(std::string_view text);
// Per line: single spaces, no space before punctuation or after a
// full-width comma, full stop, enumeration comma, semicolon, colon,
// question or exclamation mark, no leading comma-like mark, no empty line.
std::string normalize_whitespace_and_punctuation(std::string_view text);

// The 32 ASCII punctuation characters and —‘’“”… 、。【】 ！（），：；？.
bool is_punctuation(char32_t scalar);

}
