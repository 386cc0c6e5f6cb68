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
// would, or fail them (`fault_for_testing`); a held request is let go
// unanswered when the scheme goes.
#pragma once

#include "platform/asset_table.h"
#include "platform/linux/gtk_object.h"

#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace platform {

enum class AssetFault {
    Hold, // never answered
    Fail, // answered with an error
};

class AssetScheme {
public:
    AssetScheme(AssetTable const& assets, std::string content_security_policy);

    AssetScheme(AssetScheme const&) = delete;
    AssetScheme& operator=(AssetScheme const&) = delete;

    void register_on(WebKitWebContext* context);

    // The next `count` requests of `view`'s page (of any page when `view`
    // is null) whose path ends with `suffix` get `fault`.
    void fault_for_testing(AssetFault fault, WebKitWebView* view, std::string suffix, int count);

private:
    static void handle_request(WebKitURISchemeRequest* request, gpointer self) noexcept;
    void serve(WebKitURISchemeRequest* request);
    bool faulted(WebKitURISchemeRequest* request, std::string_view path);

    struct Fault {
        AssetFault kind;
        WebKitWebView* view;
        std::string suffix;
        int count;
    };

    AssetTable const& m_assets;
    std::string m_policy;
    std::optional<Fault> m_fault;
    std::vector<GObjectPtr<WebKitURISchemeRequest>> m_held;
};

}
