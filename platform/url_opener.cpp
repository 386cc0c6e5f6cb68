#include "platform/url_opener.h"

#include <cctype>

namespace platform {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only `text` is lowered, so `prefix` must be lower case already.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

}

bool is_web_address(std::string_view url)
{
    for (std::string_view prefix : { "http://", "https://" }) {
        if (starts_with_ignoring_case(url, prefix) && url.size() > prefix.size())
            return true;
    }
    return false;
}

}
