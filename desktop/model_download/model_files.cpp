/*
 * Adds up the sizes that stat reports for the model's files, so a partly filled directory gives a
 * smaller total, not an error.
 */
#include "desktop/model_download/model_files.h"

#include "core/sys.h"

namespace desktop {

std::uint64_t model_directory_size(std::filesystem::path const& directory)
{
    std::uint64_t total = 0;
    for (auto name : kModelFiles) {
        if (auto stat = core::sys::stat((directory / name).string()))
            total += static_cast<std::uint64_t>(stat->st_size);
    }
    return total;
}

}
