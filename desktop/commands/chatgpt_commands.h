// The ChatGPT commands: the refinement page, the bridge's login, logout,
// profile and test. `show_refinement_page` is sync; the other four run as
// tasks of the shell's task runtime and may block their thread for long.
#pragma once

#include "desktop/commands/chatgpt_bridge_test_result.h"
#include "desktop/commands/command_views.h"
#include "desktop/records/result.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

Result<void> show_refinement_page(platform::Shell& app);
Result<HostStatus> open_chatgpt_bridge(platform::Shell& app, ChatGptCommandsView const& state);
Result<HostStatus> logout_chatgpt_bridge(platform::Shell& app, ChatGptCommandsView const& state);
Result<HostStatus> apply_chatgpt_profile(platform::Shell& app, ChatGptCommandsView const& state);
Result<ChatGptBridgeTestResult> test_chatgpt_bridge(platform::Shell& app, ChatGptCommandsView const& state);

}
