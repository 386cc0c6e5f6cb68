// ScratchHome: XDG directories of a test's own, so a run of the real binary
// never touches the user's data. Set in this process's environment, which
// the started binaries inherit. Used by one thread.
#pragma once

#include "support/scratch_directory.h"

#include <cstdlib>
#include <filesystem>

namespace app_e2e {

class ScratchHome {
public:
    ScratchHome()
    {
        ::setenv("XDG_DATA_HOME", m_scratch.file("data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", m_scratch.file("cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_scratch.file("config").c_str(), 1);
    }
    std::filesystem::path const& path() const { return m_scratch.path(); }
    std::filesystem::path data_dir() const { return m_scratch.path() / "data" / "zorvane"; }

private:
    test_support::ScratchDirectory m_scratch;
};

}
