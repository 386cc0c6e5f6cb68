// The content-security policy a served page gets.
//
// The configured policy, with the table's script hashes (the global ones,
// then the page's own) appended to its script-src directive; a policy
// without script-src gets one ("'self'" followed by the hashes). A page of
// the app loads no frames: whatever the configured policy says of
// frame-src and child-src, the served one ends with both 'none', so no
// frame exists whose script could speak to the page bridge. Pure
// functions, any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

std::string policy_with_script_hashes(std::string_view policy, std::span<std::string_view const> global_hashes,
    std::span<std::string_view const> page_hashes);

// The policy with any frame-src and child-src directive dropped and
// "frame-src 'none'; child-src 'none'" appended.
std::string policy_without_frames(std::string_view policy);

// What a page served from the assets gets: policy_without_frames of
// policy_with_script_hashes.
std::string served_page_policy(std::string_view policy, std::span<std::string_view const> global_hashes,
    std::span<std::string_view const> page_hashes);

}
