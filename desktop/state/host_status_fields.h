// The one field list of the status snapshot: its 31 keys in the order they
// are written, each with the HostStatus member that holds it and, for the
// 24 the Host keeps as they are, the Host field `Host::status` copies into
// it. The other seven (`workerRunning`, `workerReady`, `modelLoaded`,
// `sessionState`, `recordingDurationSeconds`, `recordingLevel`, `liveAsr`)
// are worked out by `Host::status` itself. Constant data; any thread.
#pragma once

#include "desktop/state/host.h"
#include "desktop/state/host_status.h"

#include <string_view>
#include <tuple>

namespace desktop::host_status_fields {

// A field whose snapshot member and Host field have the same type M, so a plain assignment through
// the two pointers can carry the value across.
template<typename M>
struct Copied {
    // Only a view: the text has to outlive the entry, which the string literals in `kFields` do.
    std::string_view key;
    M HostStatus::*member;
    M Host::*source;
};

// A field with no Host source. Being a type of its own, rather than a `Copied` with a null
// `source`, lets code that walks the tuple tell the two kinds apart at compile time.
template<typename M>
struct Computed {
    std::string_view key;
    M HostStatus::*member;
};

// M is deduced from both pointers and they must agree: a std::uint64_t member paired with an int
// Host field fails to compile instead of converting silently.
template<typename M>
constexpr Copied<M> copied(std::string_view key, M HostStatus::*member, M Host::*source)
{
    return { key, member, source };
}

// Nothing here ties the entry to the code that works the value out; a member nobody sets goes out
// with its default, such as `Idle` for `sessionState`.
template<typename M>
constexpr Computed<M> computed(std::string_view key, M HostStatus::*member)
{
    return { key, member };
}

using S = HostStatus;

// A tuple, because the entries differ in type. Moving a line moves the key in the JSON. The
// compiler does not compare a key with its member, so two bool members swapped by mistake would
// still compile.
inline constexpr auto kFields = std::tuple {
    computed("workerRunning", &S::workerRunning),
    computed("workerReady", &S::workerReady),
    copied("engine", &S::engine, &Host::engine),
    copied("engineAvailable", &S::engineAvailable, &Host::engine_available),
    computed("modelLoaded", &S::modelLoaded),
    copied("modelAvailable", &S::modelAvailable, &Host::model_available),
    computed("sessionState", &S::sessionState),
    copied("latestResult", &S::latestResult, &Host::latest_result),
    copied("message", &S::message, &Host::message),
    copied("shortcutLabel", &S::shortcutLabel, &Host::shortcut_label),
    copied("shortcutRegistered", &S::shortcutRegistered, &Host::shortcut_registered),
    copied("shortcutMessage", &S::shortcutMessage, &Host::shortcut_message),
    copied("microphoneReady", &S::microphoneReady, &Host::microphone_ready),
    copied("microphoneMessage", &S::microphoneMessage, &Host::microphone_message),
    copied("captureMode", &S::captureMode, &Host::capture_mode),
    computed("recordingDurationSeconds", &S::recordingDurationSeconds),
    computed("recordingLevel", &S::recordingLevel),
    computed("liveAsr", &S::liveAsr),
    copied("insertion", &S::insertion, &Host::insertion),
    copied("settings", &S::settings, &Host::settings),
    copied("dictionaryCount", &S::dictionaryCount, &Host::dictionary_count),
    copied("historyCount", &S::historyCount, &Host::history_count),
    copied("persistenceMessage", &S::persistenceMessage, &Host::persistence_message),
    copied("textRefinerAvailable", &S::textRefinerAvailable, &Host::text_refiner_available),
    copied("textRefinerMessage", &S::textRefinerMessage, &Host::text_refiner_message),
    copied("refinementProgress", &S::refinementProgress, &Host::refinement_progress),
    copied("cancelAvailable", &S::cancelAvailable, &Host::cancel_available),
    copied("escapeCancelRegistered", &S::escapeCancelRegistered, &Host::escape_cancel_registered),
    copied("overlayAction", &S::overlayAction, &Host::overlay_action),
    copied("overlayActionAttached", &S::overlayActionAttached, &Host::overlay_action_attached),
    copied("showRefinementProgressInOverlay", &S::showRefinementProgressInOverlay, &Host::show_refinement_progress_in_overlay),
};

// Counts entries only, 24 copied and 7 computed; a HostStatus member added without an entry here
// passes this check.
static_assert(std::tuple_size_v<decltype(kFields)> == 31);

}
