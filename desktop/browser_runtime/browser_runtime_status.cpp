#include "desktop/browser_runtime/browser_runtime_status.h"

#include <cmath>

namespace desktop {

bool is_busy(BrowserRuntimePhase phase)
{
    return phase == BrowserRuntimePhase::Resolving || phase == BrowserRuntimePhase::Downloading || phase == BrowserRuntimePhase::Installing;
}

nlohmann::ordered_json BrowserRuntimeStatus::to_json_value() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["phase"] = phase;
    json["installed"] = installed;
    json["supported"] = supported;
    json["systemBrowserAvailable"] = systemBrowserAvailable;
    json["downloadedBytes"] = downloadedBytes;
    json["totalBytes"] = totalBytes;
    json["bytesPerSecond"] = bytesPerSecond && std::isfinite(*bytesPerSecond) ? nlohmann::ordered_json(*bytesPerSecond) : nlohmann::ordered_json(nullptr);
    json["message"] = message;
    json["version"] = optional_json(version);
    json["selectedBrowser"] = optional_json(selectedBrowser);
    json["installPath"] = installPath;
    append_sequence(json, sequence);
    return json;
}

}
