#include "desktop/repository/repository_file.h"

#include "desktop/repository/json_list.h"
#include "desktop/repository/json_records.h"

#include <exception>

namespace desktop {

core::ErrorOr<std::string> write_repository_file(RepositoryFile const& file, std::string buffer)
{
    // Growing the text is the one step here that may throw; the repository
    // reports it instead of passing it on.
    try {
        RecordWriter writer(RecordWriter::Layout::Indented, std::move(buffer));
        writer.begin_object();
        writer.member("version", file.version);
        writer.key("settings");
        file.settings.write_json(writer);
        writer.key("dictionary");
        write_list(writer, std::span(file.dictionary));
        writer.key("history");
        write_list(writer, std::span(file.history));
        writer.end_object();
        return writer.take();
    } catch (std::exception const& error) {
        return std::unexpected(core::Error::message(error.what()));
    }
}

core::ErrorOr<RepositoryFile> read_repository_file(std::string_view text)
{
    return core::json::from_text<RepositoryFile>(text);
}

}
