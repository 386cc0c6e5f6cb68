// CurlHttpClient: the HttpClient on libcurl (OpenSSL).
//
// Each `get` uses an easy handle of its own, owned for the call and
// released on every path, so calls on several threads share nothing but
// libcurl's global state, initialised once by `create`. Redirects are
// followed here, hop by hop, not by libcurl, so every target is checked
// against the request's policy before it is contacted. Every libcurl
// callback runs behind the noexcept callback filter.
#pragma once

#include "platform/http_client.h"

#include <memory>

namespace platform {

class CurlHttpClient final : public HttpClient {
public:
    // Fails when libcurl cannot be initialised.
    static core::ErrorOr<std::shared_ptr<CurlHttpClient>> create();

    HttpResult<HttpResponseHead> get(HttpRequest const& request, HttpBodySink& sink) override;

private:
    CurlHttpClient() = default;
};

}
