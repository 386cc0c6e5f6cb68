// The browser tabs that show the chat site: attaching a DevTools session
// to the best one (`chatgpt_target_list.h` ranks them) or to a new tab,
// and closing the others.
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
#include "desktop/chatgpt_bridge/chatgpt_target_list.h"
#include "desktop/records/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop {

// Closes every chat tab but the kept one; failures are ignored.
void close_duplicate_chatgpt_pages(CdpClient& client, std::string_view site_host, std::string_view kept_id, Deadline deadline);

// A flattened session on the target: its session id.
Result<std::string> attach_target(CdpClient& client, std::string_view target_id, Deadline deadline);

// Best effort; the reply and any failure are ignored.
void detach_target(CdpClient& client, std::string_view session_id, Deadline deadline);

// The session of the chat tab to work in: the first ranked tab whose
// composer is ready, else the first that is waiting or blocked (the caller
// waits on it), else a new tab opened at `address`, attached without a
// readiness check. The other chat tabs are closed. A failed attach ends
// the whole operation with its text.
Result<std::string> attach_chatgpt_page(CdpClient& client, std::string_view site_host, std::string_view address,
    Deadline deadline);

}
