// StandinWorker: the stand-in recognition worker for one test, started by
// a real WorkerManager as /usr/bin/python3 zorvane_worker.py: a scratch
// directory with its model directory, the request log the stand-in appends
// every request line to, and the scenario file that makes it misbehave.
//
// The log and scenario reach the worker through the environment, which is
// the process's: one StandinWorker at a time (CTest runs each case in a
// process of its own). Used by one thread.
#pragma once

#include "core/worker_manager.h"
#include "support/file_contents.h"
#include "support/process_watch.h"
#include "support/scratch_directory.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

// Standard padded Base64 back to bytes; stops at the first character
// outside the alphabet.
inline std::string base64_decode(std::string_view text)
{
    auto value_of = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int const value = value_of(c);
        if (value < 0)
            break;
        bits = (bits << 6) | std::uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(char((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

class StandinWorker {
public:
    StandinWorker()
    {
        std::filesystem::create_directory(model_dir());
        ::setenv("ZORVANE_STANDIN_LOG", m_scratch.file("requests.log").c_str(), 1);
        ::unsetenv("ZORVANE_STANDIN_SCENARIO");
        ::unsetenv("ZORVANE_STANDIN_TEXT");
    }
    StandinWorker(StandinWorker const&) = delete;
    StandinWorker& operator=(StandinWorker const&) = delete;
    ~StandinWorker()
    {
        ::unsetenv("ZORVANE_STANDIN_LOG");
        ::unsetenv("ZORVANE_STANDIN_SCENARIO");
        ::unsetenv("ZORVANE_STANDIN_TEXT");
    }

    ScratchDirectory const& scratch() const { return m_scratch; }
    std::filesystem::path model_dir() const { return m_scratch.path() / "model"; }

    core::WorkerConfig config(std::chrono::nanoseconds timeout = std::chrono::seconds(30)) const
    {
        auto config = core::WorkerConfig::create("/usr/bin/python3", source_root() / "services/asr-worker/zorvane_worker.py", model_dir(), "mock");
        config.request_timeout = timeout;
        return config;
    }

    std::shared_ptr<core::WorkerManager> manager() const { return std::make_shared<core::WorkerManager>(config()); }

    // The text every recognition answers, for the processes started from
    // now on.
    void text(std::string const& recognised) const { ::setenv("ZORVANE_STANDIN_TEXT", recognised.c_str(), 1); }

    // The rules of a scenario; worker starts are counted across processes.
    void scenario(nlohmann::json rules, nlohmann::json extra = nlohmann::json::object()) const
    {
        extra["rules"] = std::move(rules);
        extra["starts_file"] = m_scratch.file("starts");
        write_file(m_scratch.file("scenario.json"), extra.dump());
        ::setenv("ZORVANE_STANDIN_SCENARIO", m_scratch.file("scenario.json").c_str(), 1);
    }

    int starts() const
    {
        std::string text = read_file(m_scratch.file("starts")).value_or("");
        return text.empty() ? 0 : std::stoi(text);
    }

    std::vector<std::string> request_lines() const
    {
        std::vector<std::string> lines;
        std::istringstream log(read_file(m_scratch.file("requests.log")).value_or(""));
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<nlohmann::json> requests() const
    {
        std::vector<nlohmann::json> parsed;
        for (auto const& line : request_lines())
            parsed.push_back(nlohmann::json::parse(line));
        return parsed;
    }

    std::vector<std::string> methods() const
    {
        std::vector<std::string> names;
        for (auto const& request : requests())
            names.push_back(request.value("method", ""));
        return names;
    }

    // The samples of every stream_feed the worker received, in order.
    std::vector<std::int16_t> fed_samples() const
    {
        std::vector<std::int16_t> samples;
        for (auto const& request : requests()) {
            if (request.value("method", "") != "stream_feed")
                continue;
            std::string const bytes = base64_decode(request["params"].value("pcm_s16le_base64", ""));
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                samples.push_back(std::int16_t(std::uint16_t(std::uint8_t(bytes[i])) | std::uint16_t(std::uint8_t(bytes[i + 1]) << 8)));
        }
        return samples;
    }

private:
    ScratchDirectory m_scratch;
};

}
