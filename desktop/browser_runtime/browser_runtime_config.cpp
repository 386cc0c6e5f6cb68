/*
 * Supplies the default package and endpoints: the package comes from named build constants, the
 * endpoints from their in-class defaults with environment variables laid over them.
 */
#include "desktop/browser_runtime/browser_runtime_config.h"

#include "desktop/browser_runtime/managed_browser_path.h"
#include "zorvane_build/browser_package_defaults.h"

namespace desktop {

namespace {

// A missing lookup, an unset variable and an empty one all give none, so a blank setting keeps the
// default.
std::optional<std::string> non_empty(platform::EnvironmentLookup const& environment, std::string_view name)
{
    auto value = environment ? environment(name) : std::nullopt;
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

}

BrowserPackage BrowserPackage::this_platform()
{
    return { .supported = kBrowserPackageSupported, .platform_key = kBrowserPlatformKey, .executable = kBrowserExecutablePath };
}

BrowserRuntimeEndpoints BrowserRuntimeEndpoints::from_environment(platform::EnvironmentLookup const& environment)
{
    BrowserRuntimeEndpoints endpoints;
    if (auto url = non_empty(environment, "ZORVANE_BROWSER_RUNTIME_MANIFEST_URL"))
        endpoints.manifest_url = std::move(*url);
    // Replaced independently: a new manifest address alone leaves the official download prefix in
    // force.
    if (auto prefix = non_empty(environment, "ZORVANE_BROWSER_RUNTIME_DOWNLOAD_PREFIX"))
        endpoints.trusted_prefix = std::move(*prefix);
    if (auto ca_file = non_empty(environment, "ZORVANE_BROWSER_RUNTIME_CA_FILE"))
        endpoints.ca_file = std::filesystem::path(*ca_file);
    return endpoints;
}

}
