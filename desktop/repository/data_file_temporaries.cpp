/*
 * Names the temporary files of a data file and removes those whose writer has ended. The name
 * itself records the writer's pid, so the function that builds it and the one that parses it must
 * keep the same format.
 */
#include "desktop/repository/data_file_temporaries.h"

#include "core/stale_files.h"
#include "desktop/repository/repository_file.h"

#include <fmt/format.h>
#include <limits>

namespace desktop {

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";

}

std::string data_file_temporary_path(std::string_view data_file, pid_t pid, std::uint64_t write_id)
{
    return fmt::format("{}{}{}-{}", data_file, kTemporaryInfix, pid, write_id);
}

// Undoes `data_file_temporary_path`: for the data file "a.json", the name "a.json.tmp-812-7"
// leaves "812-7", split at the first dash into pid 812 and write id 7.
std::optional<pid_t> temporary_writer_pid(std::string_view data_file_name, std::string_view name)
{
    if (!name.starts_with(data_file_name) || !name.substr(data_file_name.size()).starts_with(kTemporaryInfix))
        return std::nullopt;
    auto const rest = name.substr(data_file_name.size() + kTemporaryInfix.size());
    auto const dash = rest.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    // The limit passed here is the largest `pid_t`, so the cast at the end loses nothing.
    auto const pid = core::decimal_digits_value(rest.substr(0, dash), std::uint64_t(std::numeric_limits<pid_t>::max()));
    auto const write_id = core::decimal_digits_value(rest.substr(dash + 1), std::numeric_limits<std::uint64_t>::max());
    if (!pid || !write_id || *pid == 0)
        return std::nullopt;
    return pid_t(*pid);
}

StaleTemporaries remove_stale_temporaries(std::filesystem::path const& directory)
{
    auto const stale = core::remove_files_of_ended_processes(directory,
        [](std::string_view name) { return temporary_writer_pid(kDataFileName, name); }, core::StaleFileOwner::Anyone);
    return { .removed = stale.removed, .kept = stale.kept };
}

}
