// PageJson: a JSON value on its way to a page, as an event's payload or a
// command's reply.
//
// Members stay in the order they were put in, so a record built in its
// declaration order reaches the page's JSON.parse in that order (plain
// nlohmann::json would sort them). The shell writes it with
// core::json::write_compact: non-ASCII text raw, floats in their shortest
// form, non-finite numbers as null, invalid UTF-8 replaced. A plain value;
// any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace platform {

using PageJson = nlohmann::ordered_json;

}
