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

bool is_script_src(std::string_view directive)
{
    constexpr std::string_view name = "script-src";
    return directive.starts_with(name) && (directive.size() == name.size() || directive[name.size()] == ' ');
}

}

std::string policy_with_script_hashes(std::string_view policy, std::span<std::string_view const> global_hashes,
    std::span<std::string_view const> page_hashes)
{
    std::string hashes;
    for (auto list : { global_hashes, page_hashes }) {
        for (auto hash : list) {
            hashes += ' ';
            hashes += hash;
        }
    }
    if (hashes.empty())
        return std::string(policy);

    std::vector<std::string> directives;
    bool found = false;
    std::string_view rest = policy;
    while (!rest.empty()) {
        auto const end = rest.find(';');
        auto directive = trim_spaces(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
        if (directive.empty())
            continue;
        if (is_script_src(directive)) {
            directives.push_back(std::string(directive) + hashes);
            found = true;
        } else {
            directives.emplace_back(directive);
        }
    }
    if (!found)
        directives.push_back("script-src 'self'" + hashes);

    std::string result;
    for (auto const& directive : directives) {
        if (!result.empty())
            result += "; ";
        result += directive;
    }
    return result;
}

}
