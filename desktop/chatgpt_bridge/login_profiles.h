// The browser profiles that hold the ChatGPT login: the profile a system
// browser runs with, and the isolated one beside it that the managed
// browser runs with. Logout removes them.
//
// Only a directory that carries one of the names the program gives its
// profiles is ever removed ("chatgpt-browser-profile",
// "chatgpt-browser-profile-isolated-v1", or a "zorvane-chatgpt-profile-"
// name in the temporary directory), and a symbolic link is never followed:
// a configured path that points elsewhere cannot turn a logout into the
// removal of someone else's files. File system only; any thread.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/records/result.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace desktop {

inline constexpr char const* kInvalidLoginProfileText = "拒绝清除无效的 ChatGPT 登录目录。";

// `profile_dir`, then the isolated profile beside it unless that is the
// same path; none when `profile_dir` has no parent directory.
std::optional<std::vector<std::filesystem::path>> login_profile_dirs(ChatGptBridgeConfig const& config);

// Whether the last component is a name the program gives its profiles.
bool is_login_profile_name(std::filesystem::path const& directory);

// Removes both profiles with everything in them, in the order above. A
// missing one is fine; the first other failure ends the removal with
// "无法清除 ChatGPT 专用登录资料（{path}）：{reason}", and a profile path
// without a parent or with a name of another kind with
// "拒绝清除无效的 ChatGPT 登录目录。" before anything is removed.
Result<void> remove_login_profiles(ChatGptBridgeConfig const& config);

}
