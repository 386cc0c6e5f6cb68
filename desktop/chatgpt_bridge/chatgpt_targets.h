// The browser tabs that show the chat site: ranking them, attaching a
// DevTools session to the best one (or to a new tab), and closing the
// others.
//
// A chat target is a target of type "page" whose address contains the
// site's host name (`ChatGptSite::host`, a plain substring test); service
// workers, frames and other sites are never attached or closed. Every
// operation runs on the caller's thread with the caller's client and keeps
// no state. Closing duplicates and detaching are best effort: their
// failures never reach the caller.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop {

// The target infos of a "Target.getTargets" reply that are chat targets,
// in the browser's order; they point into `targets`.
std::vector<nlohmann::json const*> chatgpt_target_infos(nlohmann::json const& targets, std::string_view site_host);

// 0 for a waiting or challenge page (its lower-cased title holds "请稍候",
// "请稍等" or "just a moment"), 3 for an open conversation ("/c/" in the
// address), 2 for a title naming ChatGPT, 1 otherwise.
std::int32_t chatgpt_target_rank(std::string_view title, std::string_view url);

// The ids of the chat targets of a "Target.getTargets" reply, best rank
// first, targets of equal rank in the browser's order.
std::vector<std::string> ranked_chatgpt_target_ids(nlohmann::json const& targets, std::string_view site_host);

// The ids of the chat targets in the browser's order, without `kept_id`.
std::vector<std::string> duplicate_chatgpt_target_ids(nlohmann::json const& targets, std::string_view site_host,
    std::string_view kept_id);

// Closes every chat tab but the kept one; failures are ignored.
void close_duplicate_chatgpt_pages(CdpClient& client, std::string_view site_host, std::string_view kept_id, Deadline deadline);

// A flattened session on the target: its session id.
BridgeResult<std::string> attach_target(CdpClient& client, std::string_view target_id, Deadline deadline);

// Best effort; the reply and any failure are ignored.
void detach_target(CdpClient& client, std::string_view session_id, Deadline deadline);

// The session of the chat tab to work in: the first ranked tab whose
// composer is ready, else the first that is waiting or blocked (the caller
// waits on it), else a new tab opened at `address`, attached without a
// readiness check. The other chat tabs are closed. A failed attach ends
// the whole operation with its text.
BridgeResult<std::string> attach_chatgpt_page(CdpClient& client, std::string_view site_host, std::string_view address,
    Deadline deadline);

}
