// The paste keystroke: Control+V sent on the main thread while the caller
// waits for it on its own thread.
//
// `paste_with_keystroke` may be called from any thread: on the main thread
// the keystroke runs at once, from any other it is posted there and waited
// for at most the paste wait (5 s). A keystroke the caller stopped waiting
// for is abandoned: the posted task finds its ticket taken and sends
// nothing, however late the main thread comes to it, so a text is never
// pasted into whatever window happens to be in front by then.
#pragma once

#include "desktop/insertion/insertion_services.h"
#include "desktop/shell/command_result.h"
#include "platform/key_simulator.h"

#include <optional>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kNoKeySimulatorText = "没有可用的按键模拟";

CommandResult<void> paste_with_keystroke(platform::Shell& app);
CommandResult<void> paste_with_keystroke(InsertionServices const& services);

// The keystroke itself, on the main thread. None when the ticket was
// abandoned before the keys went out; nothing was sent then.
std::optional<CommandResult<void>> paste_with_keystroke_impl(platform::KeySimulatorFactory const* factory, platform::PasteTicket& ticket);

}
