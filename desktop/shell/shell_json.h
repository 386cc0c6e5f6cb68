// The JSON the shell carries to the pages (event payloads, command
// replies). Records are built in declaration order; this is the one place
// where they are handed to the shell's JSON type. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace desktop {

inline nlohmann::json to_shell_json(nlohmann::ordered_json const& value)
{
    return nlohmann::json(value);
}

}
