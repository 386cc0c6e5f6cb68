// ChatGPT's own failure notices, recognised in a page's answer or notice
// text, and the checks an answer passes before it counts as the refined
// text.
//
// The turn script recognises the same notices in the page, from the same
// phrase lists (`failure_phrases_literal`), so the page and the bridge can
// never disagree about them. Pure functions; any thread.
#pragma once

#include "desktop/records/result.h"

#include <expected>
#include <string>
#include <string_view>

namespace desktop {

// The help site ChatGPT's error notices link to.
inline constexpr char const* kChatGptHelpHost = "help.openai.com";

// "Unusual activity has been detected from your device" and its Chinese
// forms, in any case and anywhere in the trimmed text.
bool is_unusual_activity_failure(std::string_view text);

// A notice that generating the answer went wrong: one that begins with
// one of ChatGPT's sentences for it, or one that names the help site and
// says something went wrong.
bool is_transient_generation_failure(std::string_view text);

std::string unusual_activity_failure_message();
std::string transient_generation_failure_message(bool retried);

// The trimmed answer, or why it cannot stand for the source text: blank,
// a failure notice, cut far short, or blown far up.
Result<std::string> validate_result(std::string_view answer, std::string_view source_text);

// The phrase lists of both recognisers as the JavaScript object the turn
// script reads.
std::string failure_phrases_literal();

}
