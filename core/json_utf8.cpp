/*
 * Runs the shared UTF-8 test over the whole text and turns failure into a fixed-message error.
 */
#include "core/json_utf8.h"

#include "core/utf8.h"

namespace core::json {

ErrorOr<void> check_utf8(std::string_view text)
{
    if (!is_valid_utf8(text))
        return std::unexpected(Error::message(std::string(kInvalidUtf8Message)));
    return {};
}

}
