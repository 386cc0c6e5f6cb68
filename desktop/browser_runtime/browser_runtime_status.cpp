/*
 * Serialises a status for the pages: the table below pairs each JSON key with a member, and
 * `to_json_value` walks it in order, so the table's order is the order of the keys sent.
 */
#include "desktop/browser_runtime/browser_runtime_status.h"

#include "desktop/records/json_fields.h"

#include <tuple>

template<>
struct core::json::Record<desktop::BrowserRuntimeStatus> {
    using T = desktop::BrowserRuntimeStatus;
    static constexpr std::string_view name = "BrowserRuntimeStatus";
    // `sequence` has no entry here; `to_json_value` appends it after these keys.
    static constexpr auto fields = std::tuple {
        field("phase", &T::phase),
        field("installed", &T::installed),
        field("supported", &T::supported),
        field("systemBrowserAvailable", &T::systemBrowserAvailable),
        field("downloadedBytes", &T::downloadedBytes),
        field("totalBytes", &T::totalBytes),
        field("bytesPerSecond", &T::bytesPerSecond),
        field("message", &T::message),
        field("version", &T::version),
        field("selectedBrowser", &T::selectedBrowser),
        field("installPath", &T::installPath),
    };
};

namespace desktop {

bool is_busy(BrowserRuntimePhase phase)
{
    // Ready, Cancelled and Failed count as idle, as does NotInstalled.
    return phase == BrowserRuntimePhase::Resolving || phase == BrowserRuntimePhase::Downloading || phase == BrowserRuntimePhase::Installing;
}

nlohmann::ordered_json BrowserRuntimeStatus::to_json_value() const
{
    auto json = fields_json(*this, core::json::Record<BrowserRuntimeStatus>::fields);
    append_sequence(json, sequence);
    return json;
}

}
