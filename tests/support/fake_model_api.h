// FakeModelApi: a tiny stand-in for a model provider's Responses API on
// 127.0.0.1 (an ephemeral port), for running the real Codex program
// offline. `POST /v1/responses` is answered with server-sent events: the
// assistant message holding the text `answer` gives, then
// `response.completed`. `answer` may instead ask for a status (429 with
// "usage_limit_reached", say) by returning it with its body. Requests are
// kept for the test to look at. The server runs on a thread of its own
// until the object goes away.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ModelReply {
    int status { 200 };
    std::string text;  // the output text when status is 200
    std::string body;  // the error body otherwise
};

struct ModelRequest {
    std::string authorization;
    std::string body;
};

class FakeModelApi {
public:
    // Answers each request with `answer(model, request body)`.
    explicit FakeModelApi(std::function<ModelReply(std::string const& model, std::string const& body)> answer);
    ~FakeModelApi();
    FakeModelApi(FakeModelApi const&) = delete;
    FakeModelApi& operator=(FakeModelApi const&) = delete;

    // 0 when the server could not be bound.
    int port() const;
    std::string base_url() const;
    std::vector<ModelRequest> requests() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Points CODEX_HOME at `home` (an existing directory), writes its
// config.toml for a provider at `base_url` with nothing that reaches beyond
// it, and clears the variables that could send the program elsewhere.
void configure_offline_codex(std::string const& home, std::string const& base_url);

}
