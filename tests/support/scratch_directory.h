// ScratchDirectory: a fresh directory under $TMPDIR (or /tmp) for one test,
// removed with everything in it when the test is done. Used by one thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace test_support {

// $TMPDIR, or /tmp.
inline std::filesystem::path temporary_base()
{
    char const* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// A memory file system where there is one (the flushes of a test that
// writes gigabytes would otherwise hold up the disk for every test running
// beside it), else the temporary directory.
inline std::filesystem::path memory_backed_base()
{
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return temporary_base();
}

class ScratchDirectory {
public:
    ScratchDirectory()
        : ScratchDirectory(temporary_base())
    {
    }
    // Under another directory, such as a memory file system for a test
    // that would otherwise write gigabytes to the disk.
    explicit ScratchDirectory(std::filesystem::path const& base)
    {
        std::string pattern = (base / "zorvane-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ScratchDirectory(ScratchDirectory const&) = delete;
    ScratchDirectory& operator=(ScratchDirectory const&) = delete;
    ~ScratchDirectory()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }

    // Empty when the directory could not be made.
    std::filesystem::path const& path() const { return m_path; }
    std::string file(std::string const& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

}
