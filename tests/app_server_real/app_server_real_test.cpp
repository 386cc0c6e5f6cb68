// The app-server client and refiner against the real Codex program (the
// pinned npm package), offline: CODEX_HOME names a scratch directory whose
// configuration points the model provider at a fake model API on loopback,
// and the whole binary runs in a network namespace with only loopback.
#include "desktop/refinement/app_server/codex_app_server_refiner.h"
#include "support/fake_model_api.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

namespace desktop {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> codex_tool()
{
    char const* tool = std::getenv("ZORVANE_CODEX_TOOL");
    std::error_code ignored;
    if (!tool || !std::filesystem::is_regular_file(tool, ignored))
        return std::nullopt;
    return std::string(tool);
}

class RealAppServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto tool = codex_tool();
        if (!tool)
            GTEST_SKIP() << "the @openai/codex package is not installed in tools/codex (scripts/install-deps.sh installs it)";
        ASSERT_FALSE(m_scratch.path().empty());
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(sandbox());
        ASSERT_GT(m_api.port(), 0);
        test_support::configure_offline_codex(home().string(), m_api.base_url());
        m_program = *tool;
    }

    std::filesystem::path home() const { return m_scratch.path() / "codex-home"; }
    std::filesystem::path sandbox() const { return m_scratch.path() / "refiner-sandbox"; }
    CodexAppServerConfig config() const { return { .program = m_program, .cwd = sandbox(), .timeout = 60s }; }

    // The model's answer, by the model asked.
    test_support::ModelReply answer(std::string const& model, std::string const&)
    {
        if (model == m_over_quota)
            return { .status = 429, .body = R"({"error":{"type":"usage_limit_reached","message":"The usage limit has been reached"}})" };
        return { .text = R"({"text":"今天天气很好。"})" };
    }

    test_support::ScratchDirectory m_scratch;
    std::string m_over_quota;
    test_support::FakeModelApi m_api { [this](std::string const& model, std::string const& body) { return answer(model, body); } };
    std::string m_program;
};

TEST_F(RealAppServer, TheHandshakeAndAThreadStart)
{
    CodexAppServerRefiner codex(config());
    EXPECT_TRUE(codex.availability().available);
    std::optional<AppServerProcess> slot;
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    auto started = codex.ensure_started(slot, deadline);
    ASSERT_TRUE(started) << started.error().display_text();
    ASSERT_TRUE(slot);

    auto thread = codex.request(*slot, "thread/start", thread_start_params(sandbox()), deadline);
    ASSERT_TRUE(thread) << thread.error().display_text();
    auto const* id = thread->find("thread") ? thread->find("thread")->find("id") : nullptr;
    ASSERT_TRUE(id && id->as_string()) << "thread/start answers a thread id";

    auto left = codex.request(*slot, "thread/unsubscribe", { { "threadId", *id->as_string() } }, deadline);
    EXPECT_TRUE(left) << left.error().display_text();
    stop_process(std::move(slot));
}

TEST_F(RealAppServer, AWholeRefinementTurn)
{
    CodexAppServerRefiner codex(config());
    auto result = codex.refine({ .text = "嗯，那个，今天天气很好", .language = "Chinese" });
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_EQ(*result, (RefinerResult { .text = "今天天气很好。", .model = CodexModel::Gpt56Luna, .model_fallback = false }));

    auto requests = m_api.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().authorization, "Bearer zorvane-test-key");
    auto body = nlohmann::json::parse(requests.back().body);
    EXPECT_EQ(body["model"], "gpt-5.6-luna");
    EXPECT_NE(requests.back().body.find("transcribed_text"), std::string::npos) << "the turn text reached the model";

    auto second = codex.refine({ .text = "第二句", .language = "Chinese" });
    ASSERT_TRUE(second) << second.error().display_text();
    codex.shutdown();
}

TEST_F(RealAppServer, AUsageLimitFallsBackToSpark)
{
    m_over_quota = "gpt-5.6-sol";
    CodexAppServerRefiner codex(config());
    auto result = codex.refine({ .text = "今天天气很好", .language = "Chinese", .codex_model = CodexModel::Gpt56Sol });
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_EQ(*result, (RefinerResult { .text = "今天天气很好。", .model = CodexModel::Gpt53CodexSpark, .model_fallback = true }));
}

}
}
