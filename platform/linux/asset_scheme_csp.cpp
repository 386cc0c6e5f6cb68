/*
 * Edits a policy as text: split_directives cuts it at the semicolons, the two policy functions
 * change the list, and join_directives writes it back with "; " between entries.
 * served_page_policy adds the hashes first and shuts out frames second, so frame-src and child-src
 * close the result.
 */
#include "platform/linux/asset_scheme_csp.h"

#include <vector>

namespace platform {

namespace {

std::string_view trim_spaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The name must end the directive or be followed by a space, so "script-src-elem 'self'" is not
// taken for script-src.
bool is_directive(std::string_view directive, std::string_view name)
{
    return directive.starts_with(name) && (directive.size() == name.size() || directive[name.size()] == ' ');
}

bool is_script_src(std::string_view directive)
{
    return is_directive(directive, "script-src");
}

// The non-empty directives, trimmed, in their order.
std::vector<std::string> split_directives(std::string_view policy)
{
    std::vector<std::string> directives;
    std::string_view rest = policy;
    while (!rest.empty()) {
        auto const end = rest.find(';');
        auto directive = trim_spaces(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
        if (!directive.empty())
            directives.emplace_back(directive);
    }
    return directives;
}

std::string join_directives(std::vector<std::string> const& directives)
{
    std::string result;
    for (auto const& directive : directives) {
        if (!result.empty())
            result += "; ";
        result += directive;
    }
    return result;
}

}

std::string policy_with_script_hashes(std::string_view policy, std::span<std::string_view const> global_hashes,
    std::span<std::string_view const> page_hashes)
{
    // Each hash brings its own leading space, so the whole can be appended to a directive as it
    // is.
    std::string hashes;
    for (auto list : { global_hashes, page_hashes }) {
        for (auto hash : list) {
            hashes += ' ';
            hashes += hash;
        }
    }
    if (hashes.empty())
        return std::string(policy);

    auto directives = split_directives(policy);
    bool found = false;
    for (auto& directive : directives) {
        if (is_script_src(directive)) {
            directive += hashes;
            found = true;
        }
    }
    // Browsers fall back to default-src for scripts only while script-src is absent, so the new
    // directive needs 'self' to admit the app's own script files.
    if (!found)
        directives.push_back("script-src 'self'" + hashes);
    return join_directives(directives);
}

std::string policy_without_frames(std::string_view policy)
{
    auto directives = split_directives(policy);
    // A browser honours the first of two directives with the same name, so one left in place would
    // override the 'none' appended below.
    std::erase_if(directives, [](std::string const& directive) { return is_directive(directive, "frame-src") || is_directive(directive, "child-src"); });
    directives.emplace_back("frame-src 'none'");
    directives.emplace_back("child-src 'none'");
    return join_directives(directives);
}

std::string served_page_policy(std::string_view policy, std::span<std::string_view const> global_hashes,
    std::span<std::string_view const> page_hashes)
{
    return policy_without_frames(policy_with_script_hashes(policy, global_hashes, page_hashes));
}

}
