/*
 * Checks the client side of the browser's /json/version endpoint, from the raw HTTP response to
 * the address in webSocketDebuggerUrl. The length arithmetic and the end time of an attempt are
 * tested as plain functions, while single fetches and the start-up wait that repeats them run over
 * loopback sockets, mostly against a scripted endpoint whose handler plays the browser. Handler
 * and test body share local variables, so these are either atomic or read only after the endpoint
 * has stopped. Connection counts are also taken after the stop, which lets them show that no
 * further attempt followed.
 */
#include "desktop/chatgpt_bridge/devtools_url.h"

#include "desktop/records/result.h"
#include "support/ends_by_itself.h"
#include "support/scripted_devtools_endpoint.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <thread>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using test_support::EndpointConnection;
using test_support::ScriptedEndpoint;

// Counts from the moment of the call. The slow cases below therefore call it inside their lambdas,
// so that the time starts with the probe and not when the table is built.
Deadline in_time(std::chrono::milliseconds wait) { return std::chrono::steady_clock::now() + wait; }

struct LengthCase {
    char const* name;
    std::string bytes;
    std::optional<size_t> expected;
};

// The function answers the size of the whole response, head and body together, from the bytes read
// so far. No value means that the size cannot be told, either because the head is still incomplete
// or because no line gives a usable length.
TEST(ExpectedHttpResponseLen, ReadsTheFirstUsableContentLength)
{
    // The plain head is 39 bytes long and announces 12, so 51 is expected although only the 39
    // bytes are there. A reader can compare this total with what it has received.
    auto length = [](std::string_view head, size_t body) { return head.size() + body; };
    std::string const plain = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n";
    std::string const odd_case = "HTTP/1.1 200 OK\r\ncOnTeNt-LeNgTh: 3\r\n\r\n";
    std::string const blanks = "HTTP/1.1 200 OK\r\nContent-Length: \t 3 \r\n\r\n";
    std::string const plus = "HTTP/1.1 200 OK\r\nContent-Length: +3\r\n\r\n";
    // "ten" is not a number, so the search goes on to the next line and finds 2. Giving up at the
    // first bad line would answer no value here.
    std::string const later = "HTTP/1.1 200 OK\r\nContent-Length: ten\r\nContent-Length: 2\r\n\r\n";
    // The two overflow cases fail at different steps. The 23-digit value does not fit a 64-bit
    // size at all, whereas 18446744073709551615 is the largest one that does and overflows only
    // when the 43 bytes of the head are added.
    LengthCase const cases[] = {
        { "too short", "\r\n\r", std::nullopt },
        { "head not complete", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n", std::nullopt },
        { "no header", "HTTP/1.1 200 OK\r\n\r\n{}", std::nullopt },
        { "plain, the body not counted yet", plain, length(plain, 12) },
        { "any letter case", odd_case + "abc", length(odd_case, 3) },
        { "blanks around the value", blanks, length(blanks, 3) },
        { "a leading plus", plus, length(plus, 3) },
        { "bad value skipped, later line used", later, length(later, 2) },
        { "lone plus and minus skipped", "X\r\nContent-Length: +\r\nContent-Length: -1\r\n\r\n", std::nullopt },
        { "blank before the name is not the name", "X\r\n Content-Length: 3\r\n\r\n", std::nullopt },
        { "overflowing value skipped", "X\r\nContent-Length: 99999999999999999999999\r\n\r\n", std::nullopt },
        { "sum overflows", "X\r\nContent-Length: 18446744073709551615\r\n\r\n", std::nullopt },
        { "only the first blank line ends the head", "X\r\n\r\nContent-Length: 3\r\n\r\n", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(expected_http_response_len(c.bytes), c.expected) << c.name;
}

struct ProbeCase {
    char const* name;
    std::string response;
    bool close_after { true }; // otherwise the endpoint stays silent until the probe has ended
    std::string expected;      // the address, or the failure text
};

TEST(FetchDevtoolsUrl, AnswersTheAddressOrTheFailureOfTheResponse)
{
    std::string const url = "ws://127.0.0.1:9/devtools/browser/abc";
    std::string const body = R"({"webSocketDebuggerUrl":"ws://127.0.0.1:9/devtools/browser/abc"})";
    // The columns in the JSON errors are the number of bytes received. The text
    // {"webSocketDebuggerUrl": has 24 characters and stops where a value must begin; the first 20
    // characters of the body stop inside the key, so there the error speaks of a string. The last
    // case has neither a length nor a close to end the read, so it fails with the system's text
    // for a read time-out.
    ProbeCase const cases[] = {
        { "length given, connection kept open", test_support::version_response(url), false, url },
        { "no length, read to the close", "HTTP/1.1 200 OK\r\n\r\n" + body, true, url },
        { "length in odd letter case", "HTTP/1.0 200 OK\r\nCONTENT-length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "trailing", false, url },
        { "bad length skipped", "HTTP/1.1 200 OK\r\nContent-Length: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, false, url },
        { "not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true, "CDP 版本接口未就绪（HTTP/1.1 404 Not Found）。" },
        { "no status code", "HTTP/1.1\r\n\r\n", true, "CDP 版本接口未就绪（HTTP/1.1）。" },
        { "no blank line", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", true, "CDP 版本接口返回了无效 HTTP 响应。" },
        { "empty object", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", true, "CDP 版本接口缺少 webSocketDebuggerUrl。" },
        { "address not a string", "HTTP/1.1 200 OK\r\n\r\n{\"webSocketDebuggerUrl\":5}", true, "CDP 版本接口缺少 webSocketDebuggerUrl。" },
        { "bad JSON", "HTTP/1.1 200 OK\r\n\r\n{\"webSocketDebuggerUrl\":", true, "CDP 版本接口返回了无效 JSON：EOF while parsing a value at line 1 column 24" },
        { "closed before the announced length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + body.substr(0, 20), true,
            "CDP 版本接口返回了无效 JSON：EOF while parsing a string at line 1 column 20" },
        { "neither length nor close", "HTTP/1.1 200 OK\r\n\r\n" + body, false, "Resource temporarily unavailable" },
    };
    for (auto const& c : cases) {
        std::string request;
        // Set by the test body and polled by the handler while the connection is open, hence
        // atomic.
        std::atomic<bool> probed { false };
        // A probe that waited for the close would meet its own limit and
        // fail instead of answering.
        ScriptedEndpoint endpoint([&](EndpointConnection& connection) {
            request = connection.read_request_head();
            connection.write(c.response);
            if (!c.close_after)
                (void)test_support::wait_until([&] { return probed.load(); });
        });
        // The flag goes up only once the answer is here. In the cases that keep the connection
        // open, a good answer thus proves that the announced length ended the read, as the
        // endpoint had not closed yet.
        auto const answer = fetch_devtools_url(endpoint.port());
        probed = true;
        // An address and a failure text are both strings, so one expected field serves for both
        // outcomes.
        EXPECT_EQ(answer ? *answer : answer.error(), c.expected) << c.name;
        // The port is kept from before the stop because the Host header checked below contains it.
        // The request is a plain string filled by the handler, so it is compared only after the
        // stop.
        auto const port = endpoint.port();
        endpoint.stop();
        EXPECT_EQ(request, "GET /json/version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n") << c.name;
    }
}

}
}

namespace desktop {
namespace {

TEST(FetchDevtoolsUrl, AConnectionRefusedIsTheSystemsOwnText)
{
    // Binding to port 0 lets the system choose a free port. The listener is destroyed at the end
    // of the block, which leaves a port number on which nothing listens any more.
    std::uint16_t port = 0;
    {
        auto listener = core::TcpListener::bind_loopback(0);
        ASSERT_TRUE(listener);
        port = listener->port();
    }
    auto const answer = fetch_devtools_url(port);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Connection refused");
}

// A browser too busy to answer still holds its port open; one on its way
// out has closed it.
TEST(DevtoolsPortAccepts, ABusyBrowserStillAcceptsAndAClosedPortDoesNot)
{
    // Nothing ever calls accept on this listener. The system still completes the connection on its
    // behalf, so connecting works while the fetch runs into its time-out.
    auto busy = core::TcpListener::bind_loopback(0);
    ASSERT_TRUE(busy);
    EXPECT_FALSE(fetch_devtools_url(busy->port())) << "it never answers";
    EXPECT_TRUE(devtools_port_accepts(busy->port()));

    auto const closed = busy->port();
    // The new listener is bound before the assignment drops the old one, so it cannot be given the
    // same port. The old port is closed from here on.
    busy = core::TcpListener::bind_loopback(0);
    EXPECT_FALSE(devtools_port_accepts(closed));
}

// The end of one attempt: the caller's deadline, within the probe's own
// limit; a deadline that has passed ends it before it starts.
TEST(FetchDevtoolsUrl, AnAttemptEndsAtTheDeadlineWithinItsOwnLimit)
{
    // One fixed time is passed in and reused in the expected values, so the comparison is exact
    // and needs no tolerance.
    auto const now = std::chrono::steady_clock::now();
    struct EndCase {
        char const* name;
        std::optional<Deadline> deadline;
        Deadline expected;
    };
    // The result is the earlier of the deadline and now plus the limit: 1 s wins over the limit,
    // and the limit wins over 10 s. A passed deadline is returned as it is and not moved up to
    // now.
    EndCase const cases[] = {
        { "no deadline", std::nullopt, now + kDevtoolsProbeLimit },
        { "a closer deadline", now + 1s, now + 1s },
        { "a later deadline", now + 10s, now + kDevtoolsProbeLimit },
        { "less than one read left", now + 100ms, now + 100ms },
        { "already passed", now - 1s, now - 1s },
    };
    for (auto const& c : cases)
        EXPECT_EQ(devtools_probe_end(c.deadline, now), c.expected) << c.name;
}

// An endpoint that answers one byte every 0.3 s, for as long as the probe
// listens, never lets a read time-out pass; only the limit of the whole
// exchange ends the probe.
TEST(FetchDevtoolsUrl, ASlowEndpointCannotHoldTheProbePastItsLimit)
{
    struct SlowCase {
        char const* name;
        std::function<Result<std::string>(std::uint16_t)> probe;
        std::chrono::milliseconds limit; // when the probe has to give up
        std::string expected;
    };
    // The braces in the last text stand for the port, which is known only once the endpoint runs.
    // The first two texts have no braces and pass through the formatting unchanged.
    SlowCase const cases[] = {
        { "one attempt on its own", [](std::uint16_t port) { return fetch_devtools_url(port); }, kDevtoolsProbeLimit, "Connection timed out" },
        { "one attempt with a closer deadline", [](std::uint16_t port) { return fetch_devtools_url(port, in_time(1s)); }, 1s,
            "Connection timed out" },
        { "the start-up wait", [](std::uint16_t port) { return read_devtools_url_cancellable(port, in_time(3s), {}); }, 3s,
            "受控浏览器启动超时，未从非零端口 {} 取得 CDP 地址：Connection timed out。" },
    };
    for (auto const& c : cases) {
        std::atomic<bool> done { false };
        ScriptedEndpoint endpoint([&](EndpointConnection& connection) {
            connection.read_request_head();
            // The header line is never finished, so the response never reaches its blank line and
            // the probe has no reason to stop reading.
            std::string const head = "HTTP/1.1 200 OK\r\nX-Slow: ";
            connection.write(head);
            while (!done) {
                connection.write("a");
                std::this_thread::sleep_for(300ms);
            }
        });
        // Holds an error from the start, so a probe that never ran shows up as "not probed"
        // instead of as a missing value.
        Result<std::string> answer = std::unexpected(std::string("not probed"));
        std::chrono::steady_clock::duration took {};
        bool const ended = test_support::ends_by_itself(
            [&] {
                auto const started = std::chrono::steady_clock::now();
                answer = c.probe(endpoint.port());
                took = std::chrono::steady_clock::now() - started;
            },
            [&] { done = true; });
        // Set on the normal path too; the handler would otherwise keep writing in its loop.
        done = true;
        EXPECT_TRUE(ended) << c.name << ": the slow answer held the probe";
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), fmt::format(fmt::runtime(c.expected), endpoint.port())) << c.name;
        // Guards against giving up early: the 3 s wait has to last at least 2.9 s. That the probe
        // ends at all is the check of ended above.
        EXPECT_GE(took, c.limit - 100ms) << c.name;
        endpoint.stop();
    }
}

// Unlike a single fetch, which makes no connection after its deadline, the start-up wait tries
// once even when it begins 1 s late. Its error can then name a real reason.
TEST(ReadDevtoolsUrlCancellable, APassedDeadlineStillMakesExactlyOneAttempt)
{
    ScriptedEndpoint endpoint([](EndpointConnection& connection) {
        connection.read_request_head();
        connection.write("HTTP/1.1 503 Service Unavailable\r\n\r\n");
    });
    auto const answer = read_devtools_url_cancellable(endpoint.port(), std::chrono::steady_clock::now() - 1s, {});
    ASSERT_FALSE(answer);
    // The text of the attempt is embedded whole, with its own full stop.
    EXPECT_EQ(answer.error(), "受控浏览器启动超时，未从非零端口 " + std::to_string(endpoint.port()) + " 取得 CDP 地址：CDP 版本接口未就绪（HTTP/1.1 503 Service Unavailable）。。");
    endpoint.stop();
    EXPECT_EQ(endpoint.connections(), 1);
}

// The deadline is the caller's: an attempt given one that has passed makes
// no connection at all, and a start-up wait whose attempt failed shortly
// before its deadline makes no further attempt after it.
TEST(FetchDevtoolsUrl, NoAttemptRunsPastTheCallersDeadline)
{
    ScriptedEndpoint endpoint([](EndpointConnection& connection) {
        connection.read_request_head();
        connection.write("HTTP/1.1 503 Service Unavailable\r\n\r\n");
    });
    auto const answer = fetch_devtools_url(endpoint.port(), std::chrono::steady_clock::now() - 1ms);
    ASSERT_FALSE(answer);
    // The same text as for a probe that ran out of time, although nothing was sent here.
    EXPECT_EQ(answer.error(), "Connection timed out");
    endpoint.stop();
    EXPECT_EQ(endpoint.connections(), 0);
}

TEST(ReadDevtoolsUrlCancellable, AFailureJustBeforeTheDeadlineEndsTheWait)
{
    // The endpoint holds its answer until shortly before the deadline, so
    // the first attempt fails with time left but too little for a poll.
    // (Within one read time-out, so the answer is what ends the attempt.)
    auto const deadline = std::chrono::steady_clock::now() + 400ms;
    ScriptedEndpoint endpoint([&](EndpointConnection& connection) {
        connection.read_request_head();
        // About 340 ms into the wait of 400 ms, which leaves 60 ms after the failed attempt.
        std::this_thread::sleep_until(deadline - 60ms);
        connection.write("HTTP/1.1 500 Starting\r\n\r\n");
    });
    auto const answer = read_devtools_url_cancellable(endpoint.port(), deadline, {});
    ASSERT_FALSE(answer);
    // Only the beginning is compared; the reason of the attempt that follows it is left open.
    EXPECT_TRUE(answer.error().starts_with("受控浏览器启动超时，未从非零端口 " + std::to_string(endpoint.port()) + " 取得 CDP 地址：")) << answer.error();
    endpoint.stop();
    EXPECT_EQ(endpoint.connections(), 1) << "no attempt after the deadline";
}

TEST(ReadDevtoolsUrlCancellable, RetriesUntilTheEndpointAnswers)
{
    std::atomic<int> attempts { 0 };
    ScriptedEndpoint endpoint([&](EndpointConnection& connection) {
        connection.read_request_head();
        // Attempts 1 and 2 get a 500 and attempt 3 gets the address, so the count of 3 below also
        // shows that the wait stops at the first success.
        if (++attempts < 3)
            connection.write("HTTP/1.1 500 Starting\r\n\r\n");
        else
            connection.write(test_support::version_response("ws://127.0.0.1:1/devtools/browser/x"));
    });
    auto const answer = read_devtools_url_cancellable(endpoint.port(), std::chrono::steady_clock::now() + 5s, {});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "ws://127.0.0.1:1/devtools/browser/x");
    EXPECT_EQ(attempts.load(), 3);
}

TEST(ReadDevtoolsUrlCancellable, TheCancelQueryStopsTheWait)
{
    int asked = 0;
    ScriptedEndpoint endpoint([](EndpointConnection& connection) {
        connection.read_request_head();
        connection.write("HTTP/1.1 500 Starting\r\n\r\n");
    });
    // The query says yes at its third call. Two connections for three questions show that the last
    // one ended the wait before a third attempt, long before the 10 s were over.
    auto const answer = read_devtools_url_cancellable(endpoint.port(), std::chrono::steady_clock::now() + 10s, [&] { return ++asked == 3; });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "已取消本次 ChatGPT 整理。");
    EXPECT_EQ(asked, 3);
    endpoint.stop();
    EXPECT_EQ(endpoint.connections(), 2);
}

}
}
