// A test fixture around tests/support/fake_app_server.py: a scratch sandbox
// (the refiner's working directory, where the fake reads its scenario and
// logs what it received), the configuration that starts the fake, and
// readers of what the fake wrote. Used by one test thread.
#pragma once

#include "desktop/refinement/app_server/codex_app_server_refiner.h"
#include "refiner_error_printer.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace desktop::testing_support {

using namespace std::chrono_literals;

inline std::filesystem::path source_root()
{
    char const* root = std::getenv("ZORVANE_SOURCE_ROOT");
    return root ? std::filesystem::path(root) : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

inline std::filesystem::path fake_app_server()
{
    return source_root() / "tests/support/fake_app_server.py";
}

// Whether a pid is gone or only a zombie waiting to be reaped by someone.
inline bool process_ended(pid_t pid)
{
    auto stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat || stat->empty())
        return true;
    auto close = stat->rfind(')');
    return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

inline bool wait_until_ended(pid_t pid, std::chrono::milliseconds limit = 10s)
{
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (process_ended(pid))
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Threads whose OS name is the reader's first 15 bytes.
inline int codex_reader_threads()
{
    int count = 0;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (test_support::read_file(task.path() / "comm") == "zorvane-codex-r\n")
            ++count;
    }
    return count;
}

class FakeAppServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.path().empty());
        std::filesystem::create_directory(sandbox());
    }

    std::filesystem::path sandbox() const { return m_scratch.path() / "refiner-sandbox"; }

    CodexAppServerConfig config() const { return { .program = fake_app_server().string(), .cwd = sandbox() }; }

    // A refiner whose deadline may be shorter than a second.
    std::unique_ptr<CodexAppServerRefiner> refiner(std::chrono::milliseconds timeout = 20s) const
    {
        auto made = std::make_unique<CodexAppServerRefiner>(config());
        made->set_timeout_for_testing(timeout);
        return made;
    }

    Deadline deadline_in(std::chrono::milliseconds time = 20s) const { return std::chrono::steady_clock::now() + time; }

    void scenario(nlohmann::json const& value) const { test_support::write_file(sandbox() / "scenario.json", value.dump()); }
    void scenario(char const* json_text) const { scenario(nlohmann::json::parse(json_text)); }

    int starts() const
    {
        auto text = test_support::read_file(sandbox() / "starts").value_or("");
        return text.empty() ? 0 : std::stoi(text);
    }

    std::vector<std::string> received_lines() const
    {
        std::vector<std::string> lines;
        std::istringstream log(test_support::read_file(sandbox() / "received.jsonl").value_or(""));
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<nlohmann::json> received() const
    {
        std::vector<nlohmann::json> parsed;
        for (auto const& line : received_lines())
            parsed.push_back(nlohmann::json::parse(line));
        return parsed;
    }

    // The received requests of one method.
    std::vector<nlohmann::json> received(std::string_view method) const
    {
        std::vector<nlohmann::json> matching;
        for (auto& message : received()) {
            if (message.value("method", "") == method)
                matching.push_back(std::move(message));
        }
        return matching;
    }

    test_support::ScratchDirectory m_scratch;
};

}
