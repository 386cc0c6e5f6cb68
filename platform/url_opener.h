// UrlOpener: hands a web address to the user's browser.
//
// Any thread may call; it returns once the opener has started, without
// waiting for the browser. Only http and https addresses are accepted:
// this opens web pages, nothing else.
#pragma once

#include "core/error.h"

#include <string_view>

namespace platform {

using core::Error;
using core::ErrorOr;

class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    virtual ErrorOr<void> open_url(std::string_view url) = 0;
};

// True for "http://…" and "https://…" (scheme in any case).
bool is_web_address(std::string_view url);

}
