// ZipArchive: a ZIP archive opened for reading, over libzip.
//
// Only reading: the central directory's entries by index, and one entry's
// data as a stream. libzip checks each entry's CRC-32 and size when its
// data has been read to the end, so a damaged entry fails on its last read.
// What is written where, and whether a name is safe, is the caller's
// business; nothing here touches any file but the archive.
//
// An archive and its readers belong to one thread at a time; a reader must
// go before its archive.
#pragma once

#include "core/error.h"
#include "core/fd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct zip;
struct zip_file;

namespace platform {

struct ZipEntryInfo {
    // The name as stored (its bytes; libzip turns a NUL inside into a space).
    std::string name;
    // The declared uncompressed size.
    std::uint64_t size { 0 };
    // The Unix mode (type and permission bits) when the archive recorded
    // one, as archives made on Unix do.
    std::optional<std::uint32_t> unix_mode;
};

class ZipEntryReader {
public:
    ZipEntryReader(ZipEntryReader&&) noexcept = default;
    ZipEntryReader& operator=(ZipEntryReader&&) noexcept = default;
    ~ZipEntryReader();

    // Fills the front of `buffer`; 0 at the end of the data. A CRC or size
    // mismatch is reported by the read that reaches the end.
    core::ErrorOr<size_t> read(std::span<char> buffer);

private:
    friend class ZipArchive;
    struct Closer {
        void operator()(zip_file* file) const;
    };
    explicit ZipEntryReader(zip_file* file)
        : m_file(file)
    {
    }

    std::unique_ptr<zip_file, Closer> m_file;
};

class ZipArchive {
public:
    // Takes the descriptor of an archive opened for reading; fails when it
    // holds no readable central directory (not a ZIP archive, damaged,
    // split over several disks), with libzip's words.
    static core::ErrorOr<ZipArchive> open(core::Fd archive);

    ZipArchive(ZipArchive&&) noexcept = default;
    ZipArchive& operator=(ZipArchive&&) noexcept = default;
    ~ZipArchive();

    std::uint64_t entry_count() const;
    core::ErrorOr<ZipEntryInfo> entry(std::uint64_t index) const;
    core::ErrorOr<ZipEntryReader> open_entry(std::uint64_t index) const;

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    explicit ZipArchive(zip* archive)
        : m_archive(archive)
    {
    }

    std::unique_ptr<zip, Closer> m_archive;
};

}
