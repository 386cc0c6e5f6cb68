#include "desktop/commands/chatgpt_commands.h"

#include "desktop/records/not_implemented.h"

namespace desktop {

CommandResult<void> show_refinement_page(platform::Shell&)
{
    return not_implemented<void>();
}

CommandResult<HostStatus> open_chatgpt_bridge(platform::Shell&, AppState&)
{
    return not_implemented<HostStatus>();
}

CommandResult<HostStatus> logout_chatgpt_bridge(platform::Shell&, AppState&)
{
    return not_implemented<HostStatus>();
}

CommandResult<HostStatus> apply_chatgpt_profile(platform::Shell&, AppState&)
{
    return not_implemented<HostStatus>();
}

CommandResult<ChatGptBridgeTestResult> test_chatgpt_bridge(platform::Shell&, AppState&)
{
    return not_implemented<ChatGptBridgeTestResult>();
}

}
