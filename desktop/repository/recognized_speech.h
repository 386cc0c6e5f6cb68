// The text tests a recognised text goes through before it is refined: does
// it hold speech at all, and is it made only of personal-dictionary words
// (the recogniser's answer to the dictionary hint rather than to speech).
//
// A character counts when `core::is_alphanumeric` says so (Unicode
// Alphabetic, or a number of category Nd, Nl or No). Pure; any thread.
#pragma once

#include "desktop/repository/dictionary_entry.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// At least one letter or number.
bool has_recognized_speech(std::string_view text);

// The maximal runs of letters and numbers, in order, each with the full
// Unicode lower-case mapping; repeats stay.
std::vector<std::string> context_tokens(std::string_view text);

// The tokens of each entry's spoken text, then of its replacement, in
// dictionary order.
std::vector<std::string> dictionary_vocabulary(std::span<DictionaryEntry const> dictionary);

// True when the text has tokens, the dictionary has tokens, and every token
// of the text is one of the dictionary's.
bool is_dictionary_only_transcription(std::string_view text, std::span<DictionaryEntry const> dictionary);

}
