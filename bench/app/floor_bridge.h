// The floor's answers to its page: the page gets the application's own
// bridge (platform/linux/webkit_page_bridge.h, with its bridge script), and
// the calls it lets through come here. The calls the tabs make when shown
// (the status, the model and browser-runtime statuses, the two lists) are
// answered by the application's own command functions on an application
// state built as the application builds it, over the benchmark's data file
// (tab_data.h) and a shell of fakes, so the floor's tabs draw the cards and
// rows the application's draw; every other command is refused with the
// text the preview gives, as if no shell were there. Main thread only.
#pragma once

#include "desktop/state/app_state.h"
#include "platform/command_channel.h"

namespace bench {

void answer_floor_call(desktop::AppState& state, platform::Invocation invocation);

}
