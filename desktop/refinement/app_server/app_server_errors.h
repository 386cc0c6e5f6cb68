// How the Codex app-server's error objects become RefinerErrors: a usage
// or rate limit is `Quota` (it lets the refiner retry on its fallback
// model), everything else `Engine`. Pure functions; any thread.
#pragma once

#include "core/json_value.h"
#include "desktop/refinement/refiner_error.h"

namespace desktop {

// The text is the error's string `message`, else the whole value as
// compact JSON. `Quota` when the value holds a quota signal or the
// lower-cased text names a usage or rate limit, a session budget, a quota,
// "额度" or "限流"; `Engine` otherwise.
RefinerError refiner_error_from_value(core::json::JsonValue const& error);

// Whether an object, at any depth, has `codexErrorInfo` "sessionBudgetExceeded"
// or "usageLimitExceeded", or `httpStatusCode` 429.
bool contains_quota_signal(core::json::JsonValue const& value);

// Compact JSON of a value read from the app-server.
std::string compact_json(core::json::JsonValue const& value);

}
