/*
 * Fills page-script templates by plain text search and writes the JSON values that go into them.
 */
#include "desktop/chatgpt_bridge/page_script_text.h"

#include "core/json_writer.h"

namespace desktop {

std::string fill_placeholders(std::string_view source, std::initializer_list<PagePlaceholder> placeholders)
{
    std::string text(source);
    for (auto const& placeholder : placeholders) {
        // An empty name would match without `from` ever moving on, and the loop below would not
        // end.
        if (placeholder.name.empty())
            continue;
        std::string filled;
        filled.reserve(text.size() + placeholder.value.size());
        std::size_t from = 0;
        for (auto at = text.find(placeholder.name); at != std::string::npos; at = text.find(placeholder.name, from)) {
            filled.append(text, from, at - from);
            filled.append(placeholder.value);
            // The search resumes behind the name in the old text, so a value that contains its own
            // name is not replaced again. For "f(__A__)" `from` becomes 7, leaving ")" for the
            // tail.
            from = at + placeholder.name.size();
        }
        filled.append(text, from, std::string::npos);
        text = std::move(filled);
    }
    return text;
}

std::string page_literal(nlohmann::json const& value) { return core::json::write_compact(value); }

}
