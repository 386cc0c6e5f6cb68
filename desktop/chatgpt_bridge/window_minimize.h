// Minimising the browser window that shows the chat site, so that a
// browser running as a regular window stays out of the user's way.
//
// Browser-level DevTools commands only (no page session); it knows nothing
// of the bridge's state. Runs on the caller's thread.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/records/result.h"

#include <string_view>

namespace desktop {

// The window of the first page target whose address contains `site_host`
// is set to "minimized". Failures of the three commands come back as their
// own texts.
Result<void> minimize_chatgpt_window(CdpClient& client, std::string_view site_host, Deadline deadline,
    CancelQuery const& cancelled);

}
