// The JSON the shell carries to the pages (event payloads, command
// replies). Records are built in declaration order; this is the one place
// where they are handed to the shell's JSON type, which keeps that order
// up to the page. Pure; any thread.
#pragma once

#include "platform/shell_page_json.h"

namespace desktop {

inline platform::PageJson to_shell_json(nlohmann::ordered_json value)
{
    return value;
}

}
