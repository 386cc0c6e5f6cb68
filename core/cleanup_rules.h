// The clean-up's pattern rules (dictionary pairs, spoken punctuation,
// filler phrases), applied in place so that the clean-up copies its work
// text only when a rule changes it.
//
// Internal to the clean-up; the public step functions in core/cleanup.h
// wrap them. Pure; any thread may call them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::cleanup_detail {

// The text the rules work on and a second buffer that a rule writes into
// before the two swap places, so that once both have grown the rules
// allocate nothing however often they change the text.
struct WorkText {
    std::string text;
    std::string scratch;
};

// Answers whether the text changed. `inserted_at`, when given, receives the
// offset in the new text of every `to` written. With `max_output`, a pair
// whose replacements would make the text longer than that many bytes
// changes nothing (and `inserted_at` is to be ignored).
bool apply_dictionary_entry(WorkText& work, std::string_view from, std::string_view to,
    std::vector<std::size_t>* inserted_at = nullptr, std::optional<std::size_t> max_output = std::nullopt);
void apply_spoken_punctuation(WorkText& work);
void apply_phrase_removal(WorkText& work, std::string_view phrase, bool ascii_case_insensitive);

// The line-wise steps, written into `out` (cleared first, its capacity
// kept).
void remove_adjacent_repetitions_into(std::string_view text, std::string& out);
void normalize_whitespace_and_punctuation_into(std::string_view text, std::string& out);

}
