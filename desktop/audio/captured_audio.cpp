/*
 * Deletes recording files on a best-effort basis.
 */
#include "desktop/audio/captured_audio.h"

#include <system_error>

namespace desktop {

void remove_if_present(std::filesystem::path const& path)
{
    // Selects the overload that reports failures without throwing filesystem_error.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void CapturedAudio::cleanup() const
{
    if (temporary)
        remove_if_present(path);
}

}
