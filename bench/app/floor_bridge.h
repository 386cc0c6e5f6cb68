// The floor's answers to its page: the page gets the application's own
// bridge (platform/linux/webkit_page_bridge.h, with its bridge script), and
// the calls it lets through come here. The list commands are answered with
// the benchmark's data (tab_data.h), written as the application writes its
// replies, so the floor's history and dictionary tabs draw the rows the
// application's draw; every other command is refused with the text the
// preview gives, as if no shell were there. Main thread only.
#pragma once

#include "desktop/repository/repository_file.h"
#include "platform/command_channel.h"

namespace bench {

void answer_floor_call(desktop::RepositoryFile const& data, platform::Invocation invocation);

}
