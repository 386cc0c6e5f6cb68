/*
 * Works out which browser profile directories hold the login and deletes them. The list is built
 * from the configured path, then the last component of each entry is checked, and deletion begins
 * only once the whole list has passed. Nothing is kept between calls.
 */
#include "desktop/chatgpt_bridge/login_profiles.h"

#include "core/remove_tree.h"
#include "core/sys.h"
#include "core/utf8.h"
#include "desktop/records/result.h"

#include <algorithm>
#include <fmt/format.h>

namespace desktop {

namespace {

constexpr char const* kSystemBrowserProfileName = "chatgpt-browser-profile";
constexpr std::string_view kTemporaryProfilePrefix = "zorvane-chatgpt-profile-";

bool same_path(std::filesystem::path const& a, std::filesystem::path const& b)
{
    return std::ranges::equal(a, b);
}

}

std::optional<std::vector<std::filesystem::path>> login_profile_dirs(ChatGptBridgeConfig const& config)
{
    auto const parent = parent_directory(config.profile_dir);
    // An empty parent is refused too: joined with the isolated name it would give a path relative
    // to the working directory.
    if (!parent || parent->empty())
        return std::nullopt;
    std::vector<std::filesystem::path> directories { config.profile_dir };
    auto isolated = *parent / kChatGptIsolatedProfileName;
    if (!same_path(isolated, config.profile_dir))
        directories.push_back(std::move(isolated));
    return directories;
}

bool is_login_profile_name(std::filesystem::path const& directory)
{
    auto const name = directory.filename().string();
    // The prefix alone is not enough: "zorvane-chatgpt-profile-" is refused, while
    // "zorvane-chatgpt-profile-a1" is accepted.
    return name == kSystemBrowserProfileName || name == kChatGptIsolatedProfileName
        || (name.starts_with(kTemporaryProfilePrefix) && name.size() > kTemporaryProfilePrefix.size());
}

Result<void> remove_login_profiles(ChatGptBridgeConfig const& config)
{
    auto const directories = login_profile_dirs(config);
    if (!directories || !std::ranges::all_of(*directories, is_login_profile_name))
        return std::unexpected(std::string(kInvalidLoginProfileText));
    for (auto const& directory : *directories) {
        // The first failure ends the loop, and a directory removed before it stays removed.
        if (auto removed = core::remove_tree_nofollow(directory); !removed) {
            return std::unexpected(fmt::format("无法清除 ChatGPT 专用登录资料（{}）：{}",
                core::replace_invalid_utf8(directory.string()), core::sys::os_error_text(removed.error())));
        }
    }
    return {};
}

}
