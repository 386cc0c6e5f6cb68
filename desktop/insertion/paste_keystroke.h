// The paste keystroke: Control+V sent on the main thread while the caller
// waits for it on its own thread.
//
// `paste_with_keystroke` may be called from any thread: on the main thread
// the keystroke runs at once, from any other it is posted there and waited
// for at most the paste wait (5 s). A keystroke the caller stopped waiting
// for is abandoned: the posted task finds its ticket taken and sends
// nothing, however late the main thread comes to it, so a text is never
// pasted into whatever window happens to be in front by then. The keystroke
// itself (simulator made with its defaults, Control down, V clicked,
// Control up even after a failed V) is `platform::send_paste_keystroke`.
#pragma once

#include "desktop/insertion/insertion_services.h"
#include "desktop/records/result.h"
#include "platform/key_simulator.h"

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kNoKeySimulatorText = "没有可用的按键模拟";

Result<void> paste_with_keystroke(platform::Shell& app);
Result<void> paste_with_keystroke(InsertionServices const& services);

}
