// ChatGptBridge: the controlled browser of one ChatGPT refiner and the
// state the ChatGPT operations keep about it.
//
// `connect_cancellable`, which every ChatGPT operation calls first, reuses
// the browser this bridge launched (for the same visibility), adopts a
// background browser already listening on the configured port, or
// launches a new one with a dedicated profile, and then opens a new
// DevTools connection to it. The browser outlives that connection; the
// bridge keeps it for the next operation until `shutdown`, which kills a
// launched browser with its whole process group and forgets the rest. A
// bridge that goes away shuts down first; an adopted browser is left
// running.
//
// Every member is guarded by the refiner's mutex: one thread at a time,
// the one holding it. The operations run on that thread and block it (the
// `--version` run, the 80 ms polls), bounded by the caller's deadline and
// cancel query. The fields are the ones the ChatGPT operations read and
// write; `config`, `model_label` and `effort_label` survive `shutdown`.
#pragma once

#include "core/child_process.h"
#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace desktop {

class ChatGptBridge {
public:
    explicit ChatGptBridge(ChatGptBridgeConfig config, std::string model_label = {}, std::string effort_label = {});
    ~ChatGptBridge();
    ChatGptBridge(ChatGptBridge const&) = delete;
    ChatGptBridge& operator=(ChatGptBridge const&) = delete;

    BridgeResult<CdpClient> connect_cancellable(Deadline deadline, bool visible, CancelQuery const& cancelled);

    // Kills the launched browser (if any) and resets the browser state.
    void shutdown();

    // The site's page the browser opens and the bridge attaches to: the
    // project address when one is configured, the home address otherwise.
    std::string const& start_page() const;

    ChatGptBridgeConfig config;
    std::string model_label;
    std::string effort_label;
    std::optional<std::string> devtools_url;
    std::optional<std::string> profile_marker;
    std::optional<core::ChildProcess> child;
    std::optional<std::chrono::steady_clock::time_point> conversation_started;
    std::optional<std::uint16_t> port;
    std::uint32_t conversation_turns { 0 };
    bool message_sent { false };
    std::optional<bool> visible;
    std::optional<bool> headless;

private:
    BridgeResult<void> ensure_browser(Deadline deadline, bool visible, std::string const& launch_reason, CancelQuery const& cancelled);
};

}
