// Turning a page-script template into the text sent to the page.
//
// A template names its inputs by placeholders, bare identifiers such as
// __PROMPT__, so the file parses as JavaScript as it is. Each placeholder
// is replaced, in the order given, by a JSON text. A later name is looked
// for in the values inserted before it too, so the caller gives outside
// text (the prompt) last: nothing it carries can be taken for a
// placeholder. Pure functions; any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

// What the composer of the chat page matches: its plain text area or its
// rich editor. The readiness script and the turn script look for the same.
inline constexpr char const* kComposerSelector
    = "#prompt-textarea, textarea[data-testid=\"prompt-textarea\"], [contenteditable=\"true\"][data-lexical-editor=\"true\"]";

struct PagePlaceholder {
    std::string_view name;
    std::string value;
};

// Every occurrence of each name replaced by its value, name by name.
std::string fill_placeholders(std::string_view source, std::initializer_list<PagePlaceholder> placeholders);

// A value written as the JavaScript literal that stands for it: compact
// JSON, invalid UTF-8 replaced.
std::string page_literal(nlohmann::json const& value);

}
