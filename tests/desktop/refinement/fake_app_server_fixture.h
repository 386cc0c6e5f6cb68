// A test fixture around tests/support/fake_app_server.py: a scratch sandbox
// (the refiner's working directory, where the fake reads its scenario and
// logs what it received), the configuration that starts the fake, and
// readers of what the fake wrote. Used by one test thread.
#pragma once

#include "desktop/refinement/app_server/codex_app_server_refiner.h"
#include "support/refiner_printers.h"
#include "support/file_contents.h"
#include "support/process_watch.h"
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

using test_support::source_root;
using test_support::wait_until_ended;

inline std::filesystem::path fake_app_server()
{
    return source_root() / "tests/support/fake_app_server.py";
}

inline bool process_ended(pid_t pid)
{
    return test_support::process_has_ended(pid);
}

// Threads whose OS name is the reader's first 15 bytes.
inline int codex_reader_threads()
{
    return test_support::threads_named("zorvane-codex-r");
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
