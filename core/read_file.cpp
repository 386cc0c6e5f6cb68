/*
 * Reads a file in one loop with an optional cap, then checks the encoding as a separate pass over
 * the finished text.
 */
#include "core/read_file.h"

#include "core/sys.h"
#include "core/utf8.h"

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

namespace core {

namespace {

ErrorOr<std::string> read_at_most(std::string const& path, std::size_t max_bytes)
{
    Fd fd = TRY(sys::open(path, O_RDONLY | O_CLOEXEC));
    std::string text;
    // SIZE_MAX stands for no cap, and skips the size query.
    if (max_bytes != SIZE_MAX) {
        auto const status = TRY(sys::fstat(fd.get()));
        if (S_ISREG(status.st_mode)) {
            if (static_cast<std::uintmax_t>(status.st_size) > max_bytes)
                return std::unexpected(Error::from_errno(EFBIG));
            // Only a hint; the loop below decides where the content ends.
            text.reserve(static_cast<std::size_t>(status.st_size));
        }
    }
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        size_t count = TRY(sys::read(fd.get(), buffer));
        if (count == 0)
            return text;
        // Subtracting cannot wrap, since `text` never exceeds the cap. With a cap of 10 and 8
        // bytes held, 2 more fit and 3 fail.
        if (count > max_bytes - text.size())
            return std::unexpected(Error::from_errno(EFBIG));
        text.append(buffer.data(), count);
    }
}

ErrorOr<std::string> checked_text(ErrorOr<std::string> text)
{
    // An earlier read error passes through unchanged.
    if (text && !is_valid_utf8(*text))
        return std::unexpected(Error::message("stream did not contain valid UTF-8"));
    return text;
}

}

ErrorOr<std::string> read_file(std::string const& path)
{
    return read_at_most(path, SIZE_MAX);
}

ErrorOr<std::string> read_text_file(std::string const& path)
{
    return checked_text(read_at_most(path, SIZE_MAX));
}

ErrorOr<std::string> read_text_file(std::string const& path, std::size_t max_bytes)
{
    return checked_text(read_at_most(path, max_bytes));
}

}
