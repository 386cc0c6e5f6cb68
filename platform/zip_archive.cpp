/*
 * Wraps libzip's archive and entry handles in owning objects and turns its failures into errors
 * with libzip's own text. `ZipArchive::open` yields the archive, `entry` describes one index, and
 * `open_entry` yields a reader whose `read` is called until it returns 0. Each handle is released
 * by its `Closer`.
 */
#include "platform/zip_archive.h"

#include <fmt/format.h>
#include <zip.h>

namespace platform {

namespace {

std::string error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied into a string first, since the text may belong to `error` and go with
    // `zip_error_fini`.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}

void ZipEntryReader::Closer::operator()(zip_file* file) const
{
    (void)zip_fclose(file);
}

ZipEntryReader::~ZipEntryReader() = default;

core::ErrorOr<size_t> ZipEntryReader::read(std::span<char> buffer)
{
    auto const count = zip_fread(m_file.get(), buffer.data(), buffer.size());
    // Tested while still signed: -1 cast to `size_t` would look like a huge byte count.
    if (count < 0)
        return std::unexpected(core::Error::message(zip_file_strerror(m_file.get())));
    return static_cast<size_t>(count);
}

void ZipArchive::Closer::operator()(zip* archive) const
{
    // Read-only: nothing to write back.
    zip_discard(archive);
}

ZipArchive::~ZipArchive() = default;

core::ErrorOr<ZipArchive> ZipArchive::open(core::Fd archive)
{
    int code = 0;
    // On failure libzip leaves the descriptor alone, so `archive` keeps it until `release` after
    // success.
    zip* opened = zip_fdopen(archive.get(), ZIP_RDONLY, &code);
    if (opened == nullptr)
        return std::unexpected(core::Error::message(error_text(code)));
    // libzip closes it with the archive.
    (void)archive.release();
    return ZipArchive(opened);
}

std::uint64_t ZipArchive::entry_count() const
{
    auto const count = zip_get_num_entries(m_archive.get(), 0);
    // A failed count reads as an empty archive.
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

core::ErrorOr<ZipEntryInfo> ZipArchive::entry(std::uint64_t index) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive.get(), index, ZIP_FL_ENC_RAW, &stat) < 0)
        return std::unexpected(core::Error::message(zip_strerror(m_archive.get())));
    // libzip flags the fields it filled in; the name and size are read only when their flags are
    // set.
    if ((stat.valid & ZIP_STAT_NAME) == 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
        return std::unexpected(core::Error::message(fmt::format("entry {} has no name or size", index)));

    ZipEntryInfo info { .name = stat.name, .size = stat.size };
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive.get(), index, 0, &system, &attributes) < 0)
        return std::unexpected(core::Error::message(zip_strerror(m_archive.get())));
    // The Unix mode sits in the upper 16 bits: 0x81A40000 gives 0x81A4, octal 100644, a regular
    // file with mode 644. Zero there leaves `unix_mode` empty.
    if (system == ZIP_OPSYS_UNIX && (attributes >> 16) != 0)
        info.unix_mode = attributes >> 16;
    return info;
}

core::ErrorOr<ZipEntryReader> ZipArchive::open_entry(std::uint64_t index) const
{
    zip_file* file = zip_fopen_index(m_archive.get(), index, 0);
    if (file == nullptr)
        return std::unexpected(core::Error::message(zip_strerror(m_archive.get())));
    return ZipEntryReader(file);
}

}
