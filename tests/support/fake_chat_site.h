// FakeChatSite: the stand-in ChatGPT site (tests/support/fake_chat_site/,
// described in its README.md) for one test or one test binary: the
// python3 server started on 127.0.0.1 at a free port, its scenario set and
// its prompt log read over HTTP.
//
// Point the bridge at it with `site()` (its host and home address) and,
// for a project conversation, `project_url()`. The server dies with this
// object. Used by one thread.
#pragma once

#include "support/process_watch.h"

#include "core/child_process.h"
#include "core/child_process_io.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"

#include <httplib.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

class FakeChatSite {
public:
    FakeChatSite()
    {
        auto started = core::ChildProcess::spawn({
            .program = "/usr/bin/python3",
            .arguments = { (source_root() / "tests/support/fake_chat_site/server.py").string() },
            .stdin_mode = core::Stdio::Discarded,
            .stdout_mode = core::Stdio::Piped,
            .stderr_mode = core::Stdio::Inherited,
        });
        if (!started) {
            m_failure = "python3: " + started.error().text();
            return;
        }
        m_server = std::move(*started);
        core::LineReader reader(m_server->take_stdout());
        auto line = reader.read_line(std::chrono::steady_clock::now() + std::chrono::seconds(60));
        constexpr std::string_view ready = "ready ";
        if (!line || line->kind != core::LineRead::Kind::Line || !line->line.starts_with(ready)) {
            m_failure = "the fake chat site did not start";
            return;
        }
        m_port = std::stoi(line->line.substr(ready.size()));
    }
    FakeChatSite(FakeChatSite const&) = delete;
    FakeChatSite& operator=(FakeChatSite const&) = delete;
    ~FakeChatSite()
    {
        if (m_server)
            (void)m_server->kill_and_wait();
    }

    // Empty when the server runs; why it does not otherwise.
    std::string const& failure() const { return m_failure; }

    int port() const { return m_port; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string url(std::string_view path = "/") const { return "http://" + host() + std::string(path); }
    // The address a project's page has; the bridge's prefix test works on
    // it as on the real one.
    std::string project_url() const { return url("/g/g-p-zorvane/project"); }
    desktop::ChatGptSite site() const { return { .host = host(), .home_url = url("/") }; }

    // The scenario from now on: the defaults, then the preset named by the
    // member "preset" (if any), then the given members. Resets the count
    // of prompts the turn scenarios go by; the log stays.
    bool set_scenario(nlohmann::json const& scenario) { return post("/next-scenario", scenario).has_value(); }

    // Everything the server knows: the scenario, the stored profile, the
    // prompts received and the number of pages served.
    nlohmann::json state() const
    {
        httplib::Client client("127.0.0.1", m_port);
        auto response = client.Get("/api/state");
        if (!response || response->status != 200)
            return nullptr;
        return nlohmann::json::parse(response->body, nullptr, false);
    }

    std::vector<std::string> prompts() const
    {
        std::vector<std::string> all;
        auto const current = state();
        if (current.is_object() && current.contains("prompts"))
            for (auto const& prompt : current["prompts"])
                all.push_back(prompt.get<std::string>());
        return all;
    }

private:
    std::optional<nlohmann::json> post(std::string const& path, nlohmann::json const& body) const
    {
        httplib::Client client("127.0.0.1", m_port);
        auto response = client.Post(path, body.dump(), "application/json");
        if (!response || response->status != 200)
            return std::nullopt;
        return nlohmann::json::parse(response->body, nullptr, false);
    }

    std::optional<core::ChildProcess> m_server;
    std::string m_failure;
    int m_port { 0 };
};

}
