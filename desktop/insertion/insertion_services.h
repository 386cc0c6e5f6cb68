// InsertionServices: the platform services the text insertion uses, as the
// shell's managed state holds them.
//
// The application registers each service by its interface type
// (`platform::Clipboard`, `platform::Workspace`, `platform::Accessibility`,
// `platform::KeySimulatorFactory`, `platform::KeyboardState`) before the first command runs; a
// service nobody registered stays empty, and each operation treats an
// empty one as that service failing. `InsertionTiming`, registered the
// same way, replaces the fixed waits (benchmarks and tests shorten them).
// A plain value; any thread may build and use it.
#pragma once

#include "platform/accessibility.h"
#include "platform/clipboard.h"
#include "platform/keyboard_state.h"
#include "platform/key_simulator.h"
#include "platform/main_thread.h"
#include "platform/workspace.h"

#include <chrono>
#include <memory>

namespace platform {
class Shell;
}

namespace desktop {

struct InsertionTiming {
    // How long a re-activated application is given to take the focus.
    std::chrono::nanoseconds restore_settle { std::chrono::milliseconds(160) };
    // How long the caller waits for the main thread to send the keystroke.
    std::chrono::nanoseconds paste_wait { std::chrono::seconds(5) };
    // How much longer it waits when that time ran out just as the main
    // thread began sending.
    std::chrono::nanoseconds paste_finish_wait { std::chrono::seconds(5) };
    // How long the caller waits for the main thread to write the clipboard.
    std::chrono::nanoseconds clipboard_wait { std::chrono::seconds(5) };
    // How long the paste waits for the user to let go of the shortcut,
    // whose keys would otherwise take it (platform/keyboard_state.h).
    std::chrono::nanoseconds key_release_wait { std::chrono::seconds(1) };
};

struct InsertionServices {
    platform::MainThread* main_thread { nullptr };
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<platform::Accessibility> accessibility;
    std::shared_ptr<platform::KeySimulatorFactory> key_simulators;
    std::shared_ptr<platform::KeyboardState> keyboard;
    InsertionTiming timing;

    static InsertionServices from_app(platform::Shell& app);
};

}
