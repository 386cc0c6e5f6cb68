// The ChatGPT model and thinking effort, set on the chat page through the
// page's own composer picker (page_scripts/composer_profile.js).
//
// The script opens the picker with a pointer press, switches it to its
// advanced view, sets the model row and the effort row to one of their
// accepted labels and reads both back; it closes the picker again through
// the menu's own dismiss handler. Runs on the caller's thread with the
// caller's client; the bridge's operations around it
// (`ChatGptBridge::ensure_profile_before_first_message`, `apply_profile`)
// decide when it is needed.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/records/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The label itself first, then the names the page may show instead.
std::vector<std::string> model_label_list(std::string_view model_label);
std::vector<std::string> effort_label_list(std::string_view effort_label);

// The profile script as sent for one model and effort.
std::string composer_profile_script(std::string_view model_label, std::string_view effort_label, ChatGptPageWaits const& waits);

// Runs the script and requires its confirmation. The script's own failure
// comes back as "ChatGPT 页面脚本执行失败：{…}" with its message inside, a
// value without confirmation as "ChatGPT 页面没有确认新的模型配置。".
Result<void> apply_composer_profile_script(CdpClient& client, std::string_view session_id, std::string_view model_label,
    std::string_view effort_label, Deadline deadline, CancelQuery const& cancelled, ChatGptPageWaits const& waits = {});

}
