#include "desktop/repository/repository_file.h"

#include "desktop/repository/json_text.h"

namespace desktop {

core::ErrorOr<std::string> write_repository_file(RepositoryFile const& file)
{
    nlohmann::ordered_json document {
        { "version", file.version },
        { "settings", file.settings.to_json_value() },
        { "dictionary", json_array(std::span(file.dictionary)) },
        { "history", json_array(std::span(file.history)) },
    };
    return indented_json(document);
}

core::ErrorOr<RepositoryFile> read_repository_file(std::string_view)
{
    return std::unexpected(core::Error::message("FIXME: strict reader pending"));
}

}
