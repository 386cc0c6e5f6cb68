// extract_archive: unpacks the downloaded browser archive into a fresh
// directory, safely.
//
// The whole archive is checked first (archive_plan.h); only then is the
// destination removed and made again. Every entry is created relative to
// descriptors of directories opened without following links, files and
// links exclusively, so nothing is ever written through a link or outside
// the destination, whatever the archive holds. A file receives at most its
// declared size; more data, less data or a CRC mismatch fails. Files and
// directories get their recorded permission bits (masked to 0777; the
// directories' at the end, so that a read-only one can still be filled).
//
// Blocking; runs on the download task's thread.
#pragma once

#include "desktop/records/result.h"

#include <expected>
#include <filesystem>
#include <string>

namespace desktop {

Result<void> extract_archive(std::filesystem::path const& archive, std::filesystem::path const& destination);

}
