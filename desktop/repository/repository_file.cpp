#include "desktop/repository/repository_file.h"

#include "core/json_writer.h"
#include "desktop/repository/json_list.h"
#include "desktop/repository/json_records.h"

#include <exception>

namespace desktop {

core::ErrorOr<std::string> write_repository_file(RepositoryFile const& file)
{
    // Building the document is the one step here that may throw (it
    // allocates); the repository reports it instead of passing it on.
    try {
        nlohmann::ordered_json document {
            { "version", file.version },
            { "settings", file.settings.to_json_value() },
            { "dictionary", json_array(std::span(file.dictionary)) },
            { "history", json_array(std::span(file.history)) },
        };
        return core::json::write_indented(document);
    } catch (std::exception const& error) {
        return std::unexpected(core::Error::message(error.what()));
    }
}

core::ErrorOr<RepositoryFile> read_repository_file(std::string_view text)
{
    return core::json::from_text<RepositoryFile>(text);
}

}
