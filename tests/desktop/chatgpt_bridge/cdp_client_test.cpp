#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/login_wait.h"
#include "desktop/chatgpt_bridge/page_readiness.h"

#include "desktop/records/result.h"
#include "support/scripted_devtools_endpoint.h"
#include "support/deadline.h"
#include "support/ends_by_itself.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using test_support::EndpointConnection;
using test_support::ScriptedEndpoint;
using Opcode = WebSocketOpcode;
using nlohmann::json;

std::string address_for(std::uint16_t port) { return "ws://127.0.0.1:" + std::to_string(port) + "/devtools/browser/test"; }

using test_support::in;

// A wait of an endpoint that only the client's closing ends; the limit
// bounds a fault.
constexpr auto kUntilTheClientCloses = std::chrono::milliseconds(60s);

// An endpoint that upgrades the connection and then runs `script`.
class CdpEndpoint {
public:
    explicit CdpEndpoint(std::function<void(EndpointConnection&)> script)
        : m_endpoint([this, script = std::move(script)](EndpointConnection& connection) {
            connection.accept_websocket();
            upgrade_request = connection.upgrade_request;
            script(connection);
        })
    {
    }

    CdpClient connect()
    {
        auto client = CdpClient::connect(address_for(m_endpoint.port()), m_endpoint.port());
        EXPECT_TRUE(client) << client.error();
        return std::move(*client);
    }

    void stop() { m_endpoint.stop(); }
    std::uint16_t port() const { return m_endpoint.port(); }

    std::string upgrade_request;

private:
    ScriptedEndpoint m_endpoint;
};

TEST(CdpClient, TheHandshakeCarriesNoOriginAndCommandsAreCompactWithSortedKeys)
{
    std::vector<std::string> received;
    CdpEndpoint endpoint([&](EndpointConnection& connection) {
        for (int i = 0; i < 2; ++i) {
            auto command = connection.read_command();
            received.push_back(connection.last_command_text);
            connection.reply(command, { { "echo", i } });
        }
    });
    auto client = endpoint.connect();
    EXPECT_EQ(client.next_id(), 1u);
    auto first = client.command(std::nullopt, "Target.getTargets", json::object(), in(5s));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, (json { { "echo", 0 } }));
    auto second = client.command("S1", "Page.navigate", { { "url", "https://example.test/页" }, { "a", 1 } }, in(5s));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(client.next_id(), 3u);
    endpoint.stop();

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], R"({"id":1,"method":"Target.getTargets","params":{}})");
    EXPECT_EQ(received[1], R"({"id":2,"method":"Page.navigate","params":{"a":1,"url":"https://example.test/页"},"sessionId":"S1"})");
    EXPECT_EQ(endpoint.upgrade_request.find("Origin"), std::string::npos) << endpoint.upgrade_request;
    EXPECT_TRUE(endpoint.upgrade_request.starts_with("GET /devtools/browser/test HTTP/1.1\r\n")) << endpoint.upgrade_request;
    EXPECT_NE(endpoint.upgrade_request.find("Sec-WebSocket-Version: 13\r\n"), std::string::npos);
}

TEST(CdpClient, EventsAndOlderRepliesBeforeTheReplyReachTheHandlerInOrder)
{
    CdpEndpoint endpoint([](EndpointConnection& connection) {
        auto command = connection.read_command();
        connection.send_json({ { "method", "Target.targetCreated" }, { "params", { { "n", 1 } } } });
        connection.send_json({ { "id", 0 }, { "result", "older" } });
        connection.send_json({ { "id", 1.0 }, { "result", "a float is no id" } });
        connection.send_json({ { "method", "Runtime.bindingCalled" }, { "params", { { "n", 2 } } } });
        connection.reply(command, "done");
    });
    auto client = endpoint.connect();
    std::vector<json> seen;
    auto reply = client.command_with_event_handler(std::nullopt, "Runtime.enable", json::object(), in(5s), {},
        [&](json const& message) { seen.push_back(message); });
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, "done");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0]["params"]["n"], 1);
    EXPECT_EQ(seen[1]["result"], "older");
    EXPECT_EQ(seen[2]["result"], "a float is no id");
    EXPECT_EQ(seen[3]["method"], "Runtime.bindingCalled");
}

struct ReplyCase {
    char const* name;
    std::string reply; // raw text frame sent as the answer to id 1
    std::string expected;
};

TEST(CdpClient, RepliesBecomeTheResultOrTheirFailureText)
{
    ReplyCase const cases[] = {
        { "result", R"({"id":1,"result":{"b":1,"a":[true]}})", R"({"a":[true],"b":1})" },
        { "no result is null", R"({"id":1})", "null" },
        { "error wins over result", R"({"id":1,"result":{},"error":{"message":"No target","code":-32000}})",
            R"(error:浏览器 CDP 指令 Target.attachToTarget 失败：{"code":-32000,"message":"No target"})" },
        { "an error of any value", R"({"id":1,"error":null})", "error:浏览器 CDP 指令 Target.attachToTarget 失败：null" },
        { "bad JSON", R"({"id":1,)", "error:浏览器返回了无效 CDP 数据：EOF while parsing a value at line 1 column 8" },
    };
    for (auto const& c : cases) {
        CdpEndpoint endpoint([&](EndpointConnection& connection) {
            connection.read_command();
            connection.send_text(c.reply);
            connection.read_frame(1s);
        });
        auto client = endpoint.connect();
        auto reply = client.command(std::nullopt, "Target.attachToTarget", json::object(), in(5s));
        std::string const got = reply ? core::json::write_compact(*reply) : "error:" + reply.error();
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(CdpClient, SplitAndFragmentedFramesArriveWholeAcrossReadTimeouts)
{
    std::string pong;
    CdpEndpoint endpoint([&](EndpointConnection& connection) {
        auto command = connection.read_command();
        std::string const reply = R"({"id":1,"result":{"text":")" + std::string(300, 'x') + R"("}})";
        std::string const whole = EndpointConnection::frame(Opcode::Text, reply);
        // The header and part of the payload, then a pause past the 500 ms
        // read time-out, then the rest.
        connection.write(whole.substr(0, 3));
        std::this_thread::sleep_for(650ms);
        connection.write(whole.substr(3, 100));
        std::this_thread::sleep_for(100ms);
        connection.write(whole.substr(103));

        auto second = connection.read_command();
        std::string const text = R"({"id":2,"result":"fragmented 分段"})";
        connection.write(EndpointConnection::frame(Opcode::Text, text.substr(0, 10), false));
        connection.write(EndpointConnection::frame(Opcode::Ping, "are you there"));
        connection.write(EndpointConnection::frame(Opcode::Continuation, text.substr(10, 12), false));
        std::this_thread::sleep_for(600ms);
        connection.write(EndpointConnection::frame(Opcode::Continuation, text.substr(22), true));
        if (auto frame = connection.read_frame(); frame && frame->opcode == Opcode::Pong)
            pong = frame->payload;
    });
    auto client = endpoint.connect();
    auto first = client.command(std::nullopt, "A.b", json::object(), in(5s));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)["text"], std::string(300, 'x'));
    auto second = client.command(std::nullopt, "A.c", json::object(), in(5s));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, "fragmented 分段");
    endpoint.stop();
    EXPECT_EQ(pong, "are you there");
}

TEST(CdpClient, ACloseFrameIsAnsweredAndEndsTheCommand)
{
    std::optional<WebSocketFrame> answer;
    CdpEndpoint endpoint([&](EndpointConnection& connection) {
        connection.read_command();
        connection.write(EndpointConnection::frame(Opcode::Close, std::string("\x03\xe8", 2) + "bye"));
        answer = connection.read_frame();
    });
    auto client = endpoint.connect();
    auto reply = client.command(std::nullopt, "Browser.getVersion", json::object(), in(5s));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "受控浏览器已关闭。");
    auto after = client.command(std::nullopt, "Browser.getVersion", json::object(), in(5s));
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().starts_with("无法向浏览器发送 CDP 指令：")) << after.error();
    endpoint.stop();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->opcode, Opcode::Close);
    EXPECT_EQ(answer->payload, std::string("\x03\xe8", 2));
}

struct BrokenCase {
    char const* name;
    std::string bytes; // written after the command arrives, then the endpoint closes
    std::string expected;
};

TEST(CdpClient, ABrokenStreamFailsTheReadWithItsReason)
{
    std::string oversized_header = EndpointConnection::frame(Opcode::Text, "");
    oversized_header[1] = 127;
    std::uint64_t const too_long = kMaxWebSocketMessageSize + 1;
    for (int shift = 56; shift >= 0; shift -= 8)
        oversized_header.push_back(static_cast<char>((too_long >> shift) & 0xFF));
    std::string masked = EndpointConnection::frame(Opcode::Text, "{}");
    masked[1] = static_cast<char>(masked[1] | 0x80);

    BrokenCase const cases[] = {
        { "closed without a close frame", "", "读取浏览器 CDP 数据失败：connection reset without a closing handshake" },
        { "a frame over the message limit", oversized_header,
            "读取浏览器 CDP 数据失败：frame of 67108865 bytes exceeds the message limit of 67108864 bytes" },
        { "a masked frame from the server", masked, "读取浏览器 CDP 数据失败：received a masked frame from the server" },
        { "a continuation without a start", EndpointConnection::frame(Opcode::Continuation, "x"),
            "读取浏览器 CDP 数据失败：continuation frame without a message to continue" },
        { "text that is not UTF-8", EndpointConnection::frame(Opcode::Text, "\xff"), "读取浏览器 CDP 数据失败：text message is not valid UTF-8" },
    };
    for (auto const& c : cases) {
        CdpEndpoint endpoint([&](EndpointConnection& connection) {
            connection.read_command();
            connection.write(c.bytes);
        });
        auto client = endpoint.connect();
        auto reply = client.command(std::nullopt, "A.b", json::object(), in(5s));
        ASSERT_FALSE(reply) << c.name;
        EXPECT_EQ(reply.error(), c.expected) << c.name;
    }
}

TEST(CdpClient, AFragmentedMessageOverTheLimitIsRefusedBeforeItArrives)
{
    // The continuation on its own fits under the limit; only together with
    // the fragment already held does the message outgrow it.
    constexpr size_t first_fragment = 1024 * 1024;
    constexpr std::uint64_t continuation = kMaxWebSocketMessageSize - first_fragment + 1;
    CdpEndpoint endpoint([](EndpointConnection& connection) {
        connection.read_command();
        connection.write(EndpointConnection::frame(Opcode::Text, std::string(first_fragment, 'a'), false));
        std::string header = EndpointConnection::frame(Opcode::Continuation, "");
        header[1] = 127;
        for (int shift = 56; shift >= 0; shift -= 8)
            header.push_back(static_cast<char>((continuation >> shift) & 0xFF));
        connection.write(header);
        std::this_thread::sleep_for(300ms);
    });
    auto client = endpoint.connect();
    auto reply = client.command(std::nullopt, "A.b", json::object(), in(30s));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(),
        fmt::format("读取浏览器 CDP 数据失败：frame of {} bytes exceeds the message limit of {} bytes", continuation,
            kMaxWebSocketMessageSize - first_fragment));
}

// A peer that keeps sending frames which never complete a message: a text
// frame without FIN and then empty continuations, as fast as it can or one
// now and then. Neither may hold a command past its deadline, and the
// fragments one message may have are counted.
TEST(CdpClient, EndlessFragmentsCannotHoldACommandPastItsDeadline)
{
    struct FragmentCase {
        char const* name;
        std::size_t batch; // empty continuations per write
        std::chrono::milliseconds pause;
        std::string expected;
    };
    FragmentCase const cases[] = {
        { "a flood", 4096, 0ms, fmt::format("读取浏览器 CDP 数据失败：message exceeds the limit of {} fragments", kMaxWebSocketFragments) },
        { "one now and then", 1, 20ms, "等待 ChatGPT 返回结果超时。" },
    };
    for (auto const& c : cases) {
        std::atomic<bool> done { false };
        CdpEndpoint endpoint([&](EndpointConnection& connection) {
            connection.read_command();
            connection.write(EndpointConnection::frame(Opcode::Text, "{", false));
            std::string batch;
            for (std::size_t i = 0; i < c.batch; ++i)
                batch += EndpointConnection::frame(Opcode::Continuation, "", false);
            // Until the test says: only the client can end the command.
            while (!done) {
                connection.write(batch);
                if (c.pause > 0ms)
                    std::this_thread::sleep_for(c.pause);
            }
        });
        Result<json> reply;
        bool const ended = test_support::ends_by_itself(
            [&] {
                auto client = endpoint.connect();
                reply = client.command(std::nullopt, "A.b", json::object(), in(3s));
                // Closing the connection ends a write of the endpoint that
                // waits for room a client no longer reading would never make.
            },
            [&] { done = true; });
        done = true;
        EXPECT_TRUE(ended) << c.name << ": the fragments held the command";
        ASSERT_FALSE(reply) << c.name;
        EXPECT_EQ(reply.error(), c.expected) << c.name;
        endpoint.stop();
    }
}

// The handshake gets the time left until the caller's deadline, within
// its own bounds.
TEST(CdpClient, TheHandshakeLimitIsTheTimeLeftWithinHalfASecondAndFiveSeconds)
{
    auto const now = std::chrono::steady_clock::now();
    struct LimitCase {
        char const* name;
        std::optional<core::Deadline> deadline;
        std::chrono::milliseconds expected;
    };
    LimitCase const cases[] = {
        { "no deadline", std::nullopt, 5000ms },
        { "a second left", now + 1s, 1000ms },
        { "a part of a millisecond is a whole one", now + 1234ms + 500us, 1235ms },
        { "more than the handshake's own limit", now + 10s, 5000ms },
        { "less than half a second", now + 100ms, 500ms },
        { "already passed", now - 1s, 500ms },
    };
    for (auto const& c : cases)
        EXPECT_EQ(cdp_handshake_limit(c.deadline, now), c.expected) << c.name;
}

// A peer that answers the upgrade one byte every 0.3 s, for as long as the
// client listens, never lets a read time-out pass: only the limit of the
// whole handshake ends it.
TEST(CdpClient, ASlowHandshakeEndsAtTheDeadline)
{
    std::atomic<bool> done { false };
    ScriptedEndpoint endpoint([&](EndpointConnection& connection) {
        connection.read_request_head();
        std::string const answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nX-Slow: ";
        for (std::size_t i = 0; !done; ++i) {
            connection.write(i < answer.size() ? answer.substr(i, 1) : "a");
            std::this_thread::sleep_for(300ms);
        }
    });
    Result<CdpClient> client = std::unexpected(std::string("not connected"));
    bool const ended = test_support::ends_by_itself(
        [&] { client = CdpClient::connect(address_for(endpoint.port()), endpoint.port(), in(1s)); }, [&] { done = true; });
    done = true;
    EXPECT_TRUE(ended) << "the slow answer held the handshake";
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), "无法连接本机浏览器 CDP：handshake timed out");
    endpoint.stop();
}

TEST(CdpClient, DeadlinesAndTheCancelQuery)
{
    std::atomic<int> commands { 0 };
    // Reads until the client closes, so the end of the case ends it.
    CdpEndpoint endpoint([&](EndpointConnection& connection) {
        while (connection.read_frame(kUntilTheClientCloses))
            ++commands;
    });
    std::optional<CdpClient> connected(endpoint.connect());
    auto& client = *connected;

    auto late = client.command(std::nullopt, "A.b", json::object(), std::chrono::steady_clock::now() - 1ms);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "等待 ChatGPT 返回结果超时。");
    EXPECT_EQ(client.next_id(), 1u) << "a command never sent uses up no id";

    auto const started = std::chrono::steady_clock::now();
    auto unanswered = client.command(std::nullopt, "A.b", json::object(), in(700ms));
    auto const waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(unanswered);
    EXPECT_EQ(unanswered.error(), "等待 ChatGPT 返回结果超时。");
    EXPECT_GE(waited, 700ms);

    auto cancelled_first = client.command_with_event_handler(std::nullopt, "A.b", json::object(), in(5s), [] { return true; }, {});
    ASSERT_FALSE(cancelled_first);
    EXPECT_EQ(cancelled_first.error(), "已取消本次 ChatGPT 整理。");
    EXPECT_EQ(client.next_id(), 2u);

    int asked = 0;
    auto cancelled_later = client.command_with_event_handler(std::nullopt, "A.b", json::object(), in(5s), [&] { return ++asked == 3; }, {});
    ASSERT_FALSE(cancelled_later);
    EXPECT_EQ(cancelled_later.error(), "已取消本次 ChatGPT 整理。");
    EXPECT_EQ(client.next_id(), 3u);
    connected.reset();
    endpoint.stop();
    EXPECT_EQ(commands.load(), 2);
}

// A page that never answers: the deadline runs out inside the readiness
// evaluation, and the waits still say what they waited for.
TEST(CdpClient, AComposerWaitThatRunsOutInsideAnEvaluationSaysWhatItWaitedFor)
{
    CdpEndpoint endpoint([&](EndpointConnection& connection) {
        while (connection.read_frame(kUntilTheClientCloses)) {
        }
    });
    std::optional<CdpClient> connected(endpoint.connect());
    auto& client = *connected;
    auto project = wait_until_composer_ready(client, "S", in(600ms), {}, "进入 Zorvane ChatGPT 项目超时。");
    ASSERT_FALSE(project);
    EXPECT_EQ(project.error(), "进入 Zorvane ChatGPT 项目超时。");
    auto composer = wait_for_composer(client, "S", in(600ms), {});
    ASSERT_FALSE(composer);
    EXPECT_EQ(composer.error(), kChatGptComposerMissingText);
    connected.reset();
    endpoint.stop();
}

// A browser that never answers a command: the login wait's last look runs
// into the wait's own end, which is the wait timing out.
TEST(CdpClient, ALoginWaitWhoseLastLookRunsOutSaysTheWaitTimedOut)
{
    test_support::ScriptedEndpoint endpoint([&](EndpointConnection& connection) {
        test_support::serve_as_browser(connection, address_for(endpoint.port()), [](EndpointConnection& socket) {
            while (socket.read_frame(kUntilTheClientCloses)) {
            }
        });
    });
    auto waited = wait_for_chatgpt_login_and_close(800ms, endpoint.port(), "chatgpt.com");
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), kChatGptLoginWaitTimedOutText);
    endpoint.stop();
}

TEST(CdpClient, EvaluateAndSendWithoutWait)
{
    std::vector<json> commands;
    CdpEndpoint endpoint([&](EndpointConnection& connection) {
        for (json reply : {
                 json { { "result", { { "type", "number" }, { "value", 2 } } } },
                 json { { "result", { { "type", "undefined" } } } },
                 json { { "result", { { "type", "object" } } }, { "exceptionDetails", { { "text", "Uncaught (in promise)" } } } },
             }) {
            auto command = connection.read_command();
            commands.push_back(command);
            connection.reply(command, reply);
        }
        commands.push_back(connection.read_command());
    });
    auto client = endpoint.connect();
    auto two = client.evaluate("S", "1 + 1", in(5s));
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(*two, 2);
    auto nothing = client.evaluate("S", "undefined", in(5s));
    ASSERT_TRUE(nothing) << nothing.error();
    EXPECT_TRUE(nothing->is_null());
    auto rejected = client.evaluate("S", "Promise.reject(1)", in(5s));
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error(), R"x(ChatGPT 页面脚本执行失败：{"text":"Uncaught (in promise)"})x");
    ASSERT_TRUE(client.send_without_wait(json::object()));
    endpoint.stop();

    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0], (json { { "id", 1 }, { "method", "Runtime.evaluate" }, { "sessionId", "S" },
                              { "params", { { "expression", "1 + 1" }, { "returnByValue", true }, { "awaitPromise", true } } } }));
    EXPECT_EQ(commands[3], (json { { "id", 4 }, { "method", "Browser.close" }, { "params", json::object() } }));
}

TEST(CdpClient, OnlyALoopbackAddressOnTheProbedPortIsConnectedTo)
{
    CdpEndpoint endpoint([](EndpointConnection& connection) { connection.read_frame(1s); });
    char const* const refused[] = {
        "ws://192.168.1.20:{}/devtools/browser/x",
        "ws://example.com:{}/devtools/browser/x",
        "ws://127.0.0.2:{}/devtools/browser/x",
        "ws://user@127.0.0.1:{}/devtools/browser/x",
        "wss://127.0.0.1:{}/devtools/browser/x",
        "http://127.0.0.1:{}/devtools/browser/x",
    };
    for (auto const* pattern : refused) {
        std::string address = pattern;
        address.replace(address.find("{}"), 2, "1");
        auto client = CdpClient::connect(address, 1);
        ASSERT_FALSE(client) << address;
        EXPECT_TRUE(client.error().starts_with("无法连接本机浏览器 CDP：")) << client.error();
    }
    auto other_port = CdpClient::connect(address_for(1), 2);
    ASSERT_FALSE(other_port);
    EXPECT_TRUE(other_port.error().starts_with("无法连接本机浏览器 CDP：refusing the debugger address")) << other_port.error();

    auto const on_localhost = CdpClient::connect("ws://localhost:" + std::to_string(endpoint.port()) + "/devtools/browser/x", endpoint.port());
    EXPECT_TRUE(on_localhost) << on_localhost.error();
}

// A refused address is named in the failure without its user part.
TEST(CdpClient, ARefusedAddressIsShownWithoutItsUserPart)
{
    struct Case {
        char const* address;
        char const* failure;
    };
    Case const cases[] = {
        { "ws://user:s3cret@127.0.0.1:1/devtools/browser/x", "无法连接本机浏览器 CDP：unsupported WebSocket address: ws://127.0.0.1:1/devtools/browser/x" },
        { "wss://user:s3cret@127.0.0.1:1/x", "无法连接本机浏览器 CDP：unsupported WebSocket address: wss://127.0.0.1:1/x" },
    };
    for (auto const& c : cases) {
        auto client = CdpClient::connect(c.address, 1);
        ASSERT_FALSE(client) << c.address;
        EXPECT_EQ(client.error(), c.failure);
    }
}

}
}
