/*
 * Answers WebKit's requests for the app's own pages and files out of the embedded table. WebKit
 * enters through handle_request, which passes to serve; serve decodes the path, lets an armed test
 * fault take the request, looks the asset up, decompresses it and hands the bytes to respond. A
 * request leaves serve finished with a response, failed by a test fault, or held unanswered in
 * m_held; an exception on the way becomes an error answer in handle_request.
 */
#include "platform/linux/asset_scheme.h"

#include "core/exception_filter.h"
#include "platform/linux/asset_scheme_brotli.h"
#include "platform/linux/asset_scheme_csp.h"
#include "platform/linux/asset_scheme_origin.h"
#include "platform/linux/gtk_object.h"

#include <fmt/core.h>
#include <libsoup/soup.h>

namespace platform {

namespace {

// The bytes point into the heap string instead of copying it, and the free function deletes that
// string with the last reference, which the response stream may hold after respond has returned.
GBytesPtr bytes_from(std::string text)
{
    auto* owned = new std::string(std::move(text));
    return GBytesPtr(g_bytes_new_with_free_func(owned->data(), owned->size(),
        [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
}

void respond(WebKitURISchemeRequest* request, int status, char const* reason, std::string_view mime_type,
    std::string body, std::string const* policy)
{
    // Read before the move below, which leaves body without its text.
    auto const length = gint64(body.size());
    auto bytes = bytes_from(std::move(body));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(mime_type).c_str());
    // The response takes this reference over.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (policy != nullptr)
        soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}

AssetScheme::AssetScheme(AssetTable const& assets, std::string content_security_policy)
    : m_assets(assets)
    , m_policy(std::move(content_security_policy))
{
}

void AssetScheme::register_on(WebKitWebContext* context)
{
    std::string const scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &AssetScheme::handle_request, this, nullptr);
    // A secure context, like https pages, so the page gets the same APIs.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), scheme.c_str());
}

void AssetScheme::fault_for_testing(AssetFault fault, WebKitWebView* view, std::string suffix, int count)
{
    // Replaces an earlier fault, so one at most is armed.
    m_fault = Fault { .kind = fault, .view = view, .suffix = std::move(suffix), .count = count };
}

bool AssetScheme::faulted(WebKitURISchemeRequest* request, std::string_view path)
{
    // With count 2 and suffix ".js", the first two matching requests are taken and the third is
    // served, since count has reached 0.
    if (!m_fault || m_fault->count <= 0 || (m_fault->view != nullptr && webkit_uri_scheme_request_get_web_view(request) != m_fault->view) || !path.ends_with(m_fault->suffix))
        return false;
    --m_fault->count;
    if (m_fault->kind == AssetFault::Hold) {
        fmt::print(stderr, "zorvane: holding the request for {} unanswered\n", path);
        // The extra reference keeps the unanswered request alive until the scheme is destroyed.
        m_held.push_back(retain(request));
        return true;
    }
    fmt::print(stderr, "zorvane: failing the request for {}\n", path);
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the asset was refused for a test"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return true;
}

void AssetScheme::handle_request(WebKitURISchemeRequest* request, gpointer self) noexcept
{
    bool const served = core::run_logged("serving an asset", false, [&] {
        static_cast<AssetScheme*>(self)->serve(request);
        return true;
    });
    // WebKit waits for an answer, so a request whose serving threw is finished here with an error.
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the asset could not be served");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

void AssetScheme::serve(WebKitURISchemeRequest* request)
{
    // The table holds paths as files are named; the request may carry
    // them percent-encoded.
    GCharPtr decoded(g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr));
    // A malformed escape decodes to null; the literal then serves the log and the 404 body and is
    // not looked up. "/a%20b.js" becomes "/a b.js".
    std::string_view const path = decoded ? std::string_view(decoded.get()) : std::string_view("(undecodable)");
    if (faulted(request, path))
        return;
    auto const* asset = decoded ? m_assets.find(path) : nullptr;
    if (asset == nullptr) {
        respond(request, 404, "Not Found", "text/plain", fmt::format("{} is not part of this application", path), nullptr);
        return;
    }
    auto content = brotli_decompress(asset->brotli, asset->size);
    if (!content) {
        respond(request, 500, "Internal Server Error", "text/plain", content.error().text(), nullptr);
        return;
    }
    if (asset->mime_type.starts_with("text/html")) {
        // Page hashes are found by the table's own path for the asset; other types get no policy
        // header.
        auto const policy = served_page_policy(m_policy, m_assets.global_script_hashes, m_assets.hashes_for_page(asset->path));
        respond(request, 200, "OK", asset->mime_type, std::move(*content), &policy);
        return;
    }
    respond(request, 200, "OK", asset->mime_type, std::move(*content), nullptr);
}

}
