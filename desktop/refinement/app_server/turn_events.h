// TurnEvents: how the notifications of one running app-server turn are
// read until the turn ends.
//
// Only notifications of the turn's thread count; an "error" or an
// "item/completed" agent message of another turn of that thread (a
// "turnId" that differs) is ignored. "turn/completed" ends the turn: with
// status "completed" its answer is the last agent message (remembered from
// "item/completed", else the last one among the turn's items) read by
// `parse_structured_text`; any other status fails with the turn's error,
// else the remembered "error" notification, else the status. A request of
// the server (a message with a "method" and an "id") fails the turn. Pure;
// one thread at a time.
#pragma once

#include "core/json_value.h"
#include "desktop/records/result.h"
#include "desktop/refinement/text_refiner.h"

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

class TurnEvents {
public:
    TurnEvents(std::string_view thread_id, std::string_view turn_id, std::string_view request_text);

    // The turn's outcome once `message` ends it; none while it goes on.
    std::optional<Result<std::string, RefinerError>> on_message(core::json::JsonValue const& message);

private:
    std::string m_thread_id;
    std::string m_turn_id;
    std::string m_request_text;
    std::optional<core::json::JsonValue> m_remembered_error;
    std::optional<std::string> m_remembered_text;
};

}
