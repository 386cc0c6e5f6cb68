/*
 * Runs a loopback HTTP server that records each POST to its one route, asks a callback for the
 * reply and sends it back as an event stream or as a JSON error body. The server's threads and the
 * test's thread share one state object, whose mutex guards the recorded requests. A separate
 * function points the Codex program at such a server through a config file and this process's
 * environment, so it has to run before that program is started.
 */
#include "support/fake_model_api.h"
#include "support/wait_until.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <thread>

namespace test_support {

// Kept behind a pointer so that its address stays fixed: the route handler and the listening
// thread both hold it raw.
struct FakeModelApi::State {
    httplib::Server server;
    std::thread thread;
    int port { 0 };
    mutable std::mutex mutex;
    std::vector<ModelRequest> requests;
};

namespace {

// The blank line ends the event. `dump()` escapes line breaks inside strings, so the data stays on
// one line.
std::string event(std::string_view name, nlohmann::json const& data)
{
    return fmt::format("event: {}\ndata: {}\n\n", name, data.dump());
}

std::string stream_of(std::string const& text)
{
    // The extra braces around `content` make it an array of one object; with one pair fewer it
    // would become the object itself.
    nlohmann::json item = {
        { "type", "message" },
        { "role", "assistant" },
        { "id", "msg_fake_1" },
        { "status", "completed" },
        { "content", { { { "type", "output_text" }, { "text", text }, { "annotations", nlohmann::json::array() } } } },
    };
    return event("response.created", { { "type", "response.created" }, { "response", { { "id", "resp_fake_1" } } } })
        + event("response.output_item.done", { { "type", "response.output_item.done" }, { "output_index", 0 }, { "item", item } })
        + event("response.completed",
            { { "type", "response.completed" },
                { "response", { { "id", "resp_fake_1" }, { "usage", { { "input_tokens", 10 }, { "output_tokens", 5 }, { "total_tokens", 15 } } } } } });
}

}

FakeModelApi::FakeModelApi(std::function<ModelReply(std::string const&, std::string const&)> answer)
    : m_state(std::make_unique<State>())
{
    auto* state = m_state.get();
    state->server.Post("/v1/responses", [state, answer = std::move(answer)](httplib::Request const& request, httplib::Response& response) {
        {
            // The lock ends before `answer` runs, so `answer` may call `requests()` and finds the
            // current request already there.
            std::lock_guard lock(state->mutex);
            state->requests.push_back({ request.get_header_value("Authorization"), request.body });
        }
        // Parsing without exceptions: a body that is not a JSON object gives `answer` an empty
        // model name.
        auto parsed = nlohmann::json::parse(request.body, nullptr, false);
        std::string model = parsed.is_object() ? parsed.value("model", "") : "";
        auto reply = answer(model, request.body);
        response.status = reply.status;
        if (reply.status == 200)
            response.set_content(stream_of(reply.text), "text/event-stream");
        else
            response.set_content(reply.body, "application/json");
    });
    // Bound before the thread starts, so the port is known once the constructor returns; if
    // binding fails no thread exists, hence the destructor's `joinable` check.
    state->port = state->server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0)
        return;
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // A stop before the loop runs would be lost and the join below would
    // never end.
    (void)test_support::wait_until([&] { return state->server.is_running(); });
}

FakeModelApi::~FakeModelApi()
{
    m_state->server.stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

int FakeModelApi::port() const
{
    return m_state->port;
}

std::string FakeModelApi::base_url() const
{
    return fmt::format("http://127.0.0.1:{}/v1", m_state->port);
}

std::vector<ModelRequest> FakeModelApi::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

void configure_offline_codex(std::string const& home, std::string const& base_url)
{
    // The stream is flushed and closed on return, so the file is complete only then.
    std::ofstream config(home + "/config.toml", std::ios::trunc);
    config << "model = \"gpt-5.6-luna\"\n"
              "model_provider = \"loopback\"\n"
              "check_for_update_on_startup = false\n"
              "[model_providers.loopback]\n"
              "name = \"loopback fake\"\n"
              "base_url = \"" << base_url << "\"\n"
              "wire_api = \"responses\"\n"
              "env_key = \"LOOPBACK_API_KEY\"\n"
              "request_max_retries = 0\n"
              "stream_max_retries = 0\n"
              "supports_websockets = false\n"
              "[analytics]\n"
              "enabled = false\n"
              "[feedback]\n"
              "enabled = false\n"
              "[features]\n"
              "plugins = false\n";
    for (char const* name : { "OPENAI_API_KEY", "OPENAI_BASE_URL", "CODEX_API_KEY", "OPENAI_ORGANIZATION", "OPENAI_PROJECT", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
             "http_proxy", "https_proxy", "all_proxy" })
        ::unsetenv(name);
    ::setenv("CODEX_HOME", home.c_str(), 1);
    ::setenv("LOOPBACK_API_KEY", "zorvane-test-key", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
}

}
