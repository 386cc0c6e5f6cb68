// The settings page's shortcut recorder and the program's own keys.
//
// While the recorder waits for keys, the global shortcut and Escape would
// take the chord the user presses before the page sees it (the current
// binding most of all) and start or cancel a dictation. So while it waits
// the page keeps saying so, with every status it asks for meanwhile
// (`get_status` with `shortcutRecorder` "waiting"), and the global-shortcut
// service is suspended: no chord is grabbed, no handler runs. The page says
// "ended" when the recorder stops, however it stops (a key recorded,
// Escape, the tab left); a page that is reloaded or closed says nothing
// more, and the service resumes once `kShortcutRecorderLease` has passed
// without a word. Registrations made meanwhile (Escape, for a dictation the
// window's button started) take effect when it resumes.
//
// Runs on the command thread; the lapse is looked at by a task of the
// shell's runtime after a delay of the main thread. The recorder's lock is
// taken alone and held across the service call, which waits only for the
// service's own X thread, never for an application lock.
#pragma once

#include "desktop/records/result.h"

#include <chrono>
#include <string_view>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

// Four of the page's renewals (SHORTCUT_RECORDER_RENEW_MS, 500 ms): a
// loaded machine may delay a few of them.
inline constexpr std::chrono::milliseconds kShortcutRecorderLease { 2000 };

enum class ShortcutRecorderWord {
    Waiting,
    Ended,
};

// "waiting" or "ended"; anything else is refused with the argument's text.
Result<ShortcutRecorderWord> shortcut_recorder_word(std::string_view text);

void hear_shortcut_recorder(platform::Shell& app, AppState& state, ShortcutRecorderWord word);

}
