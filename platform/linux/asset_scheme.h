// AssetScheme: serves the embedded asset table under zorvane://localhost.
//
// Registered once on a WebKit web context; WebKit calls it on the main
// thread for every request of the scheme. Each asset is decompressed when
// it is served, with its MIME type; HTML pages carry the content-security
// policy (extended by the table's script hashes, and forbidding frames:
// served_page_policy) as a response header.
// Unknown paths answer 404. Belongs to the main thread and must outlive the
// web context it is registered on.
//
// Test builds can have it hold requests unanswered, as a load that stalls
// would (`hold_for_testing`); a held request is let go unanswered when the
// scheme goes.
#pragma once

#include "platform/asset_table.h"
#include "platform/linux/gtk_object.h"

#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace platform {

class AssetScheme {
public:
    AssetScheme(AssetTable const& assets, std::string content_security_policy);

    AssetScheme(AssetScheme const&) = delete;
    AssetScheme& operator=(AssetScheme const&) = delete;

    void register_on(WebKitWebContext* context);

    // The next `count` requests of `view`'s page whose path ends with
    // `suffix` are held, never answered.
    void hold_for_testing(WebKitWebView* view, std::string suffix, int count);

private:
    static void handle_request(WebKitURISchemeRequest* request, gpointer self) noexcept;
    void serve(WebKitURISchemeRequest* request);
    bool held(WebKitURISchemeRequest* request, std::string_view path);

    struct Hold {
        WebKitWebView* view;
        std::string suffix;
        int count;
    };

    AssetTable const& m_assets;
    std::string m_policy;
    std::optional<Hold> m_hold;
    std::vector<GObjectPtr<WebKitURISchemeRequest>> m_held;
};

}
