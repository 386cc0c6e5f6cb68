// The clean-up's pattern rules (dictionary pairs, spoken punctuation,
// filler phrases), applied in place so that the clean-up copies its work
// text only when a rule changes it.
//
// Internal to the clean-up; the public step functions in core/cleanup.h
// wrap them. Pure; any thread may call them.
#pragma once

#include <string>
#include <string_view>

namespace core::cleanup_detail {

void apply_dictionary_entry(std::string& text, std::string_view from, std::string_view to);
void apply_spoken_punctuation(std::string& text);
void apply_phrase_removal(std::string& text, std::string_view phrase, bool ascii_case_insensitive);

}
