// HubServer: tests/support/hub_server.py run as a child process, a
// loopback model hub on a port of its own, serving the files of a
// directory the test fills. The scenario (how it misbehaves) can change
// between requests; the requests it saw are read back from its log. Used
// by one test thread; the server goes away with the object.
#pragma once

#include "core/child_process.h"
#include "core/child_process_io.h"
#include "support/file_contents.h"
#include "support/source_root.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

struct HubRequest {
    std::string path;
    std::optional<std::string> file;
    std::optional<std::string> range;
};

class HubServer {
public:
    struct Tls {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };

    // `files` is the directory served; `work` holds the scenario and the
    // log. With `tls` it speaks https. None when the server did not start
    // or report its port in time.
    static std::unique_ptr<HubServer> start(std::filesystem::path files, std::filesystem::path work, std::optional<Tls> tls = std::nullopt)
    {
        std::unique_ptr<HubServer> server(new HubServer(std::move(files), std::move(work)));
        server->m_scheme = tls ? "https" : "http";
        server->set_scenario("{}");
        auto script = source_root() / "tests/support/hub_server.py";
        std::vector<std::string> arguments { script.string(), "--root", server->m_files.string(), "--scenario", server->scenario_path(), "--log", server->log_path() };
        if (tls) {
            arguments.insert(arguments.end(), { "--cert", tls->certificate.string(), "--key", tls->key.string() });
        }
        auto child = core::ChildProcess::spawn({
            .program = "/usr/bin/python3",
            .arguments = std::move(arguments),
            .stdin_mode = core::Stdio::Discarded,
            .stdout_mode = core::Stdio::Piped,
        });
        if (!child)
            return nullptr;
        core::LineReader reader(child->take_stdout());
        auto line = reader.read_line(std::chrono::steady_clock::now() + std::chrono::seconds(60));
        if (!line || line->kind != core::LineRead::Kind::Line || !line->line.starts_with("PORT "))
            return nullptr;
        server->m_port = static_cast<std::uint16_t>(std::stoi(line->line.substr(5)));
        server->m_child.emplace(std::move(*child));
        return server;
    }

    ~HubServer() { stop(); }

    // Ends the server and with it every connection it holds (a test's way
    // out of a transfer that a fault keeps waiting).
    void stop()
    {
        if (m_child)
            (void)m_child->kill_and_wait();
        m_child.reset();
    }

    std::uint16_t port() const { return m_port; }
    std::string endpoint() const { return m_scheme + "://127.0.0.1:" + std::to_string(m_port); }
    std::filesystem::path const& files() const { return m_files; }

    void set_scenario(std::string const& json)
    {
        auto temporary = m_work / "scenario.json.new";
        write_file(temporary, json);
        std::filesystem::rename(temporary, scenario_path());
    }

    std::vector<HubRequest> requests() const
    {
        std::vector<HubRequest> result;
        auto content = read_file(log_path()).value_or("");
        std::istringstream lines(content);
        for (std::string line; std::getline(lines, line);) {
            auto entry = nlohmann::json::parse(line, nullptr, false);
            if (entry.is_discarded())
                continue;
            HubRequest request { .path = entry.value("path", "") };
            if (entry["file"].is_string())
                request.file = entry["file"].get<std::string>();
            if (entry["range"].is_string())
                request.range = entry["range"].get<std::string>();
            result.push_back(std::move(request));
        }
        return result;
    }

    std::vector<HubRequest> requests_for(std::string const& file) const
    {
        std::vector<HubRequest> result;
        for (auto& request : requests()) {
            if (request.file == file)
                result.push_back(std::move(request));
        }
        return result;
    }

private:
    HubServer(std::filesystem::path files, std::filesystem::path work)
        : m_files(std::move(files))
        , m_work(std::move(work))
    {
    }

    std::string scenario_path() const { return (m_work / "scenario.json").string(); }
    std::string log_path() const { return (m_work / "requests.log").string(); }

    std::filesystem::path m_files;
    std::filesystem::path m_work;
    std::string m_scheme { "http" };
    std::uint16_t m_port { 0 };
    std::optional<core::ChildProcess> m_child;
};

}
