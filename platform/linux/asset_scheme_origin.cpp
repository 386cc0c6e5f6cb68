/*
 * Builds the address of an app page and tells such addresses from others, both from the same
 * scheme and host constants.
 */
#include "platform/linux/asset_scheme_origin.h"

namespace platform {

std::string app_page_uri(std::string_view page)
{
    while (page.starts_with('/'))
        page.remove_prefix(1);
    std::string uri;
    uri += kAssetScheme;
    uri += "://";
    uri += kAssetHost;
    uri += '/';
    uri += page;
    return uri;
}

bool is_app_page_uri(std::string_view uri)
{
    std::string prefix;
    prefix += kAssetScheme;
    prefix += "://";
    prefix += kAssetHost;
    if (!uri.starts_with(prefix))
        return false;
    uri.remove_prefix(prefix.size());
    // The host must end where the prefix does: with "localhost.example" as host, ".example" is
    // left over and the answer is false.
    return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
}

}
