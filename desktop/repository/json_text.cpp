/*
 * Serialises JSON values through the library's `dump`, where an indent of -1 means a single line.
 */
#include "desktop/repository/json_text.h"

namespace desktop {

std::string compact_json(nlohmann::ordered_json const& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string indented_json(nlohmann::ordered_json const& value)
{
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}
