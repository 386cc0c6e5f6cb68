// The content-security policy a served page gets.
//
// The configured policy, with the table's script hashes (the global ones,
// then the page's own) appended to its script-src directive; a policy
// without script-src gets one ("'self'" followed by the hashes). Pure
// function, any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

std::string policy_with_script_hashes(std::string_view policy, std::span<std::string_view const> global_hashes,
    std::span<std::string_view const> page_hashes);

}
