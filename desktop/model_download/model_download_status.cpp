/*
 * Writes the status as JSON from a table that pairs each key with its member, then adds the
 * ordering mark; the ordered JSON type keeps the keys in table order.
 */
#include "desktop/model_download/model_download_status.h"

#include "desktop/records/json_fields.h"

#include <tuple>

template<>
struct core::json::Record<desktop::ModelDownloadStatus> {
    using T = desktop::ModelDownloadStatus;
    static constexpr std::string_view name = "ModelDownloadStatus";
    // A new member reaches the pages only once it is listed here; the mark is left out because
    // to_json_value appends it.
    static constexpr auto fields = std::tuple {
        field("phase", &T::phase),
        field("installed", &T::installed),
        field("supported", &T::supported),
        field("downloadedBytes", &T::downloadedBytes),
        field("totalBytes", &T::totalBytes),
        field("bytesPerSecond", &T::bytesPerSecond),
        field("currentFile", &T::currentFile),
        field("message", &T::message),
        field("modelPath", &T::modelPath),
    };
};

namespace desktop {

nlohmann::ordered_json ModelDownloadStatus::to_json_value() const
{
    auto json = fields_json(*this, core::json::Record<ModelDownloadStatus>::fields);
    append_sequence(json, sequence);
    return json;
}

}
