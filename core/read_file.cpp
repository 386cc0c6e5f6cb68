#include "core/read_file.h"

#include "core/sys.h"
#include "core/utf8.h"

#include <array>
#include <fcntl.h>

namespace core {

ErrorOr<std::string> read_file(std::string const& path)
{
    Fd fd = TRY(sys::open(path, O_RDONLY | O_CLOEXEC));
    std::string text;
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        size_t count = TRY(sys::read(fd.get(), buffer));
        if (count == 0)
            return text;
        text.append(buffer.data(), count);
    }
}

ErrorOr<std::string> read_text_file(std::string const& path)
{
    std::string text = TRY(read_file(path));
    if (!is_valid_utf8(text))
        return std::unexpected(Error::message("stream did not contain valid UTF-8"));
    return text;
}

}
