// AssetScheme: serves the embedded asset table under zorvane://localhost.
//
// Registered once on a WebKit web context; WebKit calls it on the main
// thread for every request of the scheme. Each asset is decompressed when
// it is served, with its MIME type; HTML pages carry the content-security
// policy (extended by the table's script hashes, and forbidding frames:
// served_page_policy) as a response header.
// Unknown paths answer 404. Belongs to the main thread and must outlive the
// web context it is registered on.
#pragma once

#include "platform/asset_table.h"

#include <string>
#include <webkit2/webkit2.h>

namespace platform {

class AssetScheme {
public:
    AssetScheme(AssetTable const& assets, std::string content_security_policy);

    AssetScheme(AssetScheme const&) = delete;
    AssetScheme& operator=(AssetScheme const&) = delete;

    void register_on(WebKitWebContext* context);


private:
    static void handle_request(WebKitURISchemeRequest* request, gpointer self) noexcept;
    void serve(WebKitURISchemeRequest* request);

    AssetTable const& m_assets;
    std::string m_policy;
};

}
