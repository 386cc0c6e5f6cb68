/*
 * Turns the data file's record into indented JSON text and back. The short writer calls the long
 * one without a ready dictionary text and keeps only the text of the result. The long one notes
 * where the dictionary array begins and ends, so a caller can cut out that piece and hand it to a
 * later write. Reading is one typed parse of the whole text.
 */
#include "desktop/repository/repository_file.h"

#include "core/exception_filter.h"
#include "desktop/repository/json_list.h"
#include "desktop/repository/json_records.h"
#include "desktop/repository/record_writer.h"

namespace desktop {

Result<std::string, core::Error> write_repository_file(RepositoryFile const& file, std::string buffer)
{
    auto written = TRY(write_repository_file(file, std::move(buffer), std::nullopt));
    return std::move(written.text);
}

Result<WrittenRepositoryFile, core::Error> write_repository_file(RepositoryFile const& file, std::string buffer,
    std::optional<std::string_view> dictionary_text)
{
    // Growing the text is the one step here that may throw; the repository
    // reports it instead of passing it on.
    return core::filter_exceptions([&]() -> Result<WrittenRepositoryFile, core::Error> {
        RecordWriter writer(RecordWriter::Layout::Indented, std::move(buffer));
        WrittenRepositoryFile written;
        // The members of the RepositoryFile record, in its field order.
        writer.begin_object();
        writer.member("version", file.version);
        writer.key("settings");
        write_record(writer, file.settings);
        writer.key("dictionary");
        // Both offsets are taken around the value alone, after its key, so the piece between them
        // can go back in through `raw_value`.
        written.dictionary_begin = writer.size();
        // Given text goes in as it stands and `file.dictionary` is not looked at, so the caller
        // must pass text that matches it.
        if (dictionary_text)
            writer.raw_value(*dictionary_text);
        else
            write_list(writer, std::span<DictionaryEntry const>(file.dictionary));
        written.dictionary_end = writer.size();
        writer.key("history");
        write_list(writer, std::span<HistoryEntry const>(file.history));
        writer.end_object();
        written.text = writer.take();
        return written;
    }, [](std::string const& text) -> Result<WrittenRepositoryFile, core::Error> { return std::unexpected(core::Error::message(text)); });
}

Result<RepositoryFile, core::Error> read_repository_file(std::string_view text)
{
    return core::json::from_text<RepositoryFile>(text);
}

}
