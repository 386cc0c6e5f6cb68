#include "desktop/repository/repository_file.h"

#include "core/exception_filter.h"
#include "desktop/repository/json_list.h"
#include "desktop/repository/json_records.h"

namespace desktop {

core::ErrorOr<std::string> write_repository_file(RepositoryFile const& file, std::string buffer)
{
    // Growing the text is the one step here that may throw; the repository
    // reports it instead of passing it on.
    return core::filter_exceptions([&]() -> core::ErrorOr<std::string> {
        RecordWriter writer(RecordWriter::Layout::Indented, std::move(buffer));
        write_record(writer, file);
        return writer.take();
    }, [](std::string const& text) -> core::ErrorOr<std::string> { return std::unexpected(core::Error::message(text)); });
}

core::ErrorOr<RepositoryFile> read_repository_file(std::string_view text)
{
    return core::json::from_text<RepositoryFile>(text);
}

}
