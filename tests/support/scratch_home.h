// ScratchHome: XDG directories and a temporary directory of a test's own,
// so the application a test runs (in this process or as a child, which
// inherits the environment) never touches the user's data. The variables
// it sets are put back as they were when it goes, so the next test of the
// process makes its scratch where this one's was made. What was started
// with its environment and still runs when it goes is ended before the
// directory is removed: the page processes of an application live as long
// as the process that started them (this one, for an application run in
// it) and would write their storage into the directory after it is gone.
// Used by one thread.
#pragma once

#include "support/browser_processes.h"
#include "support/scratch_directory.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class ScratchHome {
public:
    ScratchHome() { point_environment_here(); }
    // Under another directory, such as a memory file system for a test
    // whose application writes gigabytes.
    explicit ScratchHome(std::filesystem::path const& base)
        : m_scratch(base)
    {
        point_environment_here();
    }
    ScratchHome(ScratchHome const&) = delete;
    ScratchHome& operator=(ScratchHome const&) = delete;
    ~ScratchHome()
    {
        for (auto const& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        end_processes_started_here();
    }

    // Empty when the directory could not be made.
    std::filesystem::path const& path() const { return m_scratch.path(); }
    std::filesystem::path data_dir() const { return path() / "data" / "zorvane"; }
    std::filesystem::path cache_dir() const { return path() / "cache"; }
    std::filesystem::path temp_dir() const { return path() / "tmp"; }

private:
    void point_environment_here()
    {
        if (path().empty())
            return;
        std::filesystem::create_directories(temp_dir());
        set("XDG_DATA_HOME", (path() / "data").string());
        set("XDG_CACHE_HOME", cache_dir().string());
        set("XDG_CONFIG_HOME", (path() / "config").string());
        set("TMPDIR", temp_dir().string());
        // The page processes may outlive the scratch directory by a moment.
        set("MESA_SHADER_CACHE_DISABLE", "true");
    }

    void end_processes_started_here() const
    {
        if (path().empty())
            return;
        end_processes_mentioning((path() / "").string(), ProcessText::Environment);
    }

    void set(char const* name, std::string const& value)
    {
        char const* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    ScratchDirectory m_scratch;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}
