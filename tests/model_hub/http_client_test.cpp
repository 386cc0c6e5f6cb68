// CurlHttpClient against the loopback hub: heads, ranges, redirect
// policies, a stalled answer, a refused connection, cancel and a sink that
// refuses.
#include "platform/linux/curl_http_client.h"
#include "support/ends_by_itself.h"
#include "support/hub_server.h"
#include "support/scratch_directory.h"
#include "support/wait_until.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::HttpFailure;
using platform::HttpRequest;
using platform::RedirectPolicy;
using testing::HasSubstr;

class CollectingSink final : public platform::HttpBodySink {
public:
    core::ErrorOr<void> on_head(platform::HttpResponseHead const& head) override
    {
        heads.push_back(head);
        return {};
    }
    core::ErrorOr<void> on_data(std::string_view bytes) override
    {
        if (refuse_data)
            return std::unexpected(core::Error::message("sink is full"));
        body.append(bytes);
        received += bytes.size();
        return {};
    }

    std::vector<platform::HttpResponseHead> heads;
    std::string body;
    // How much of the body has come, for another thread to watch.
    std::atomic<std::size_t> received { 0 };
    bool refuse_data { false };
};

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_scratch.path() / "files");
        test_support::write_file(m_scratch.path() / "files" / "small.bin", "0123456789abcdefghij");
        m_server = test_support::HubServer::start(m_scratch.path() / "files", m_scratch.path());
        ASSERT_NE(m_server, nullptr);
        auto client = platform::CurlHttpClient::create();
        ASSERT_TRUE(client.has_value());
        m_client = std::move(*client);
    }

    std::string resolve(std::string const& file) const { return m_server->endpoint() + "/o/n/resolve/r/" + file; }

    HttpRequest request(std::string url, RedirectPolicy redirects = RedirectPolicy::HttpsOrSameLoopbackHost) const
    {
        return { .url = std::move(url), .connect_timeout = std::chrono::seconds(5), .stall_timeout = std::chrono::seconds(5), .redirects = redirects };
    }

    test_support::ScratchDirectory m_scratch;
    std::unique_ptr<test_support::HubServer> m_server;
    std::shared_ptr<platform::CurlHttpClient> m_client;
};

TEST_F(HttpClientTest, DeliversTheHeadAndTheWholeBody)
{
    CollectingSink sink;
    auto head = m_client->get(request(resolve("small.bin")), sink);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->content_length, 20u);
    EXPECT_EQ(head->url, resolve("small.bin"));
    EXPECT_EQ(sink.heads.size(), 1u);
    EXPECT_EQ(sink.body, "0123456789abcdefghij");
}

TEST_F(HttpClientTest, AsksForTheRestWithARange)
{
    CollectingSink sink;
    auto ranged = request(resolve("small.bin"));
    ranged.range_start = 15;
    auto head = m_client->get(ranged, sink);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(head->status, 206);
    EXPECT_EQ(head->content_range, (platform::ContentRange { 15, 19, 20 }));
    EXPECT_EQ(sink.body, "fghij");
    EXPECT_EQ(m_server->requests().back().range, "bytes=15-");
}

TEST_F(HttpClientTest, WhatTheServersSayOfTheObjectIsKeptAcrossRedirects)
{
    // "small.safetensors" is a large-file-storage file to the hub: its
    // resolve address redirects to the storage, naming size and SHA-256.
    std::string const bytes = "0123456789abcdefghij";
    test_support::write_file(m_scratch.path() / "files" / "small.safetensors", bytes);
    std::string const sha256 = "a5b6a0a9c0a6c5ce0f7f1bc9e1d0a1dc6ba0e40f92f3aa37e8d79e4a6f0b9f4c";
    m_server->set_scenario(R"({"files": {"small.safetensors": {"lfs_redirect": true, "linked_etag": ")" + sha256 + R"("}}})");
    CollectingSink sink;
    auto head = m_client->get(request(resolve("small.safetensors")), sink);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->url, m_server->endpoint() + "/lfs/small.safetensors");
    EXPECT_EQ(head->linked_size, 20u);
    EXPECT_EQ(head->linked_etag, "\"" + sha256 + "\"");
    EXPECT_EQ(head->etag, "\"storage-14\"") << "the redirect had no tag of its own; the storage's is the first";
    ASSERT_EQ(sink.heads.size(), 1u);
    EXPECT_EQ(sink.heads[0].linked_size, 20u);
    EXPECT_EQ(sink.body, bytes);

    // Served by the hub itself: the same names, and its own tag first.
    m_server->set_scenario(R"({"files": {"small.safetensors": {"linked_etag": ")" + sha256 + R"("}}})");
    CollectingSink direct;
    head = m_client->get(request(resolve("small.safetensors")), direct);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(head->linked_size, 20u);
    EXPECT_EQ(head->etag, "\"" + sha256 + "\"");

    // A plain file carries only its git object id.
    CollectingSink plain;
    head = m_client->get(request(resolve("small.bin")), plain);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(head->linked_size, std::nullopt);
    EXPECT_EQ(head->linked_etag, std::nullopt);
    ASSERT_TRUE(head->etag.has_value());
    EXPECT_EQ(head->etag->size(), 42u);
}

TEST_F(HttpClientTest, HandsAnErrorStatusToTheSink)
{
    CollectingSink sink;
    auto head = m_client->get(request(resolve("missing.bin")), sink);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(head->status, 404);
    EXPECT_EQ(sink.body, "not found");
}

struct RedirectCase {
    char const* name;
    std::string target; // "{port}" is the server's
    RedirectPolicy policy;
    bool followed;
};

class HttpRedirects : public HttpClientTest, public testing::WithParamInterface<RedirectCase> { };

TEST_P(HttpRedirects, FollowOnlyWhatThePolicyAllows)
{
    auto const& redirect = GetParam();
    m_server->set_scenario(R"({"files": {"moved.bin": {"redirect": ")" + redirect.target + R"("}}})");
    CollectingSink sink;
    auto head = m_client->get(request(resolve("moved.bin"), redirect.policy), sink);
    if (redirect.followed) {
        ASSERT_TRUE(head.has_value()) << head.error().text;
        EXPECT_EQ(head->status, 200);
        EXPECT_EQ(sink.body, "0123456789abcdefghij");
        EXPECT_EQ(m_server->requests().size(), 2u);
    } else {
        ASSERT_FALSE(head.has_value());
        EXPECT_EQ(head.error().kind, HttpFailure::RedirectRefused);
        EXPECT_THAT(head.error().text, HasSubstr("refused"));
        EXPECT_TRUE(sink.heads.empty());
        EXPECT_EQ(m_server->requests().size(), 1u) << "the refused target is never contacted";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpRedirects,
    testing::Values(
        RedirectCase { "SameLoopbackHost", "http://127.0.0.1:{port}/mirror/small.bin", RedirectPolicy::HttpsOrSameLoopbackHost, true },
        RedirectCase { "RelativeOnSameHost", "/mirror/small.bin", RedirectPolicy::HttpsOrSameLoopbackHost, true },
        RedirectCase { "HttpUnderHttpsOnly", "http://127.0.0.1:{port}/mirror/small.bin", RedirectPolicy::HttpsOnly, false },
        RedirectCase { "OtherLoopbackName", "http://localhost:{port}/mirror/small.bin", RedirectPolicy::HttpsOrSameLoopbackHost, false },
        RedirectCase { "OtherScheme", "ftp://127.0.0.1:{port}/mirror/small.bin", RedirectPolicy::HttpsOrSameLoopbackHost, false },
        RedirectCase { "FileScheme", "file:///etc/passwd", RedirectPolicy::HttpsOrSameLoopbackHost, false }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, RefusePolicyAnswersTheRedirectItself)
{
    m_server->set_scenario(R"({"files": {"moved.bin": {"redirect": "/mirror/small.bin"}}})");
    CollectingSink sink;
    auto head = m_client->get(request(resolve("moved.bin"), RedirectPolicy::Refuse), sink);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(head->status, 302);
    EXPECT_EQ(m_server->requests().size(), 1u);
}

TEST_F(HttpClientTest, AStalledAnswerTimesOut)
{
    m_server->set_scenario(R"({"files": {"small.bin": {"stall_after": 4}}})");
    CollectingSink sink;
    auto stalled = request(resolve("small.bin"));
    stalled.stall_timeout = std::chrono::milliseconds(500);
    auto head = m_client->get(stalled, sink);
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error().kind, HttpFailure::TimedOut);
    EXPECT_THAT(head.error().text, HasSubstr("timed out"));
    EXPECT_EQ(sink.body, "0123");
}

// A head that arrives one byte every 0.2 s (for an hour) never stalls the
// line; only the limit on the head ends the request, with or without a
// redirect first.
TEST_F(HttpClientTest, AHeadSentAByteAtATimeEndsAtTheHeadTimeout)
{
    struct SlowHeadCase {
        char const* name;
        std::string scenario;
        std::string url;
    };
    SlowHeadCase const cases[] = {
        { "the file itself", R"({"files": {"small.bin": {"slow_head": 0.2, "slow_seconds": 3600}}})", resolve("small.bin") },
        { "behind a redirect", R"({"files": {"moved.bin": {"redirect": "/o/n/resolve/r/small.bin"}, "small.bin": {"slow_head": 0.2, "slow_seconds": 3600}}})",
            resolve("moved.bin") },
    };
    for (auto const& c : cases) {
        m_server->set_scenario(c.scenario);
        CollectingSink sink;
        auto slow = request(c.url);
        slow.stall_timeout = std::chrono::seconds(5);
        slow.head_timeout = std::chrono::milliseconds(1500);
        std::optional<decltype(m_client->get(slow, sink))> head;
        bool const ended = test_support::ends_by_itself([&] { head = m_client->get(slow, sink); }, [&] { m_server->stop(); });
        ASSERT_TRUE(ended) << c.name << ": the slow head held the request";
        ASSERT_TRUE(head);
        ASSERT_FALSE(head->has_value()) << c.name;
        EXPECT_EQ(head->error().kind, HttpFailure::TimedOut) << c.name;
        EXPECT_EQ(head->error().text, "timed out: no response head within 1500 ms") << c.name;
    }
}

TEST_F(HttpClientTest, ARefusedConnectionSaysConnect)
{
    // A port that was free a moment ago and has no listener now.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);

    CollectingSink sink;
    auto head = m_client->get(request("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x"), sink);
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error().kind, HttpFailure::Connect);
    EXPECT_THAT(head.error().text, HasSubstr("connect"));
}

TEST_F(HttpClientTest, CancelEndsAWaitingTransfer)
{
    // Four bytes, then nothing for an hour: the cancel comes once the
    // bytes have, while the transfer waits, and is all that can end it.
    m_server->set_scenario(R"({"files": {"small.bin": {"stall_after": 4, "stall_seconds": 3600}}})");
    std::stop_source cancel;
    auto waiting = request(resolve("small.bin"));
    waiting.stall_timeout = std::chrono::hours(1);
    waiting.cancel = cancel.get_token();
    CollectingSink sink;
    std::jthread canceller([&] {
        (void)test_support::wait_until([&] { return sink.received >= 4; });
        cancel.request_stop();
    });
    std::optional<decltype(m_client->get(waiting, sink))> head;
    bool const ended = test_support::ends_by_itself([&] { head = m_client->get(waiting, sink); }, [&] { m_server->stop(); });
    EXPECT_TRUE(ended) << "the cancel did not end the waiting transfer";
    ASSERT_TRUE(head);
    ASSERT_FALSE(head->has_value());
    EXPECT_EQ(head->error().kind, HttpFailure::Cancelled);
    EXPECT_EQ(sink.body, "0123");
}

TEST_F(HttpClientTest, ASinkErrorEndsTheTransferWithItsText)
{
    CollectingSink sink;
    sink.refuse_data = true;
    auto head = m_client->get(request(resolve("small.bin")), sink);
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error(), (platform::HttpError { HttpFailure::Sink, "sink is full" }));
}

TEST_F(HttpClientTest, SmallBodiesAreCappedAndNeedASuccess)
{
    auto whole = platform::get_small_body(*m_client, request(resolve("small.bin")), 20);
    ASSERT_TRUE(whole.has_value()) << whole.error().text;
    EXPECT_EQ(whole->body, "0123456789abcdefghij");

    auto too_large = platform::get_small_body(*m_client, request(resolve("small.bin")), 19);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_THAT(too_large.error().text, HasSubstr("is larger than 19 bytes"));

    auto missing = platform::get_small_body(*m_client, request(resolve("missing.bin")), 100);
    ASSERT_FALSE(missing.has_value());
    EXPECT_THAT(missing.error().text, HasSubstr("HTTP 404 from"));
}

// The user part of an address goes to the server, and is neither kept in
// the head nor written into a failure.
TEST_F(HttpClientTest, AnAddressIsShownAndKeptWithoutItsUserPart)
{
    auto const with_credentials = [&](std::string const& file) {
        auto url = resolve(file);
        return url.insert(url.find("127.0.0.1"), "user:s3cret@");
    };
    CollectingSink sink;
    auto head = m_client->get(request(with_credentials("small.bin")), sink);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(head->url, resolve("small.bin"));
    ASSERT_EQ(sink.heads.size(), 1u);
    EXPECT_EQ(sink.heads[0].url, resolve("small.bin"));

    auto missing = platform::get_small_body(*m_client, request(with_credentials("missing.bin")), 100);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "HTTP 404 from " + resolve("missing.bin"));
    auto too_large = platform::get_small_body(*m_client, request(with_credentials("small.bin")), 19);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().text, "response from " + resolve("small.bin") + " is larger than 19 bytes");
}

}

namespace {

// A loopback https server with a self-signed certificate made for the test.
class HttpsClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto const files = m_scratch.path() / "files";
        std::filesystem::create_directories(files);
        test_support::write_file(files / "small.bin", "0123456789abcdefghij");
        m_certificate = m_scratch.path() / "cert.pem";
        auto const key = m_scratch.path() / "key.pem";
        auto openssl = core::ChildProcess::spawn({
            .program = "/usr/bin/openssl",
            .arguments = { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key.string(), "-out", m_certificate.string() },
            .stdin_mode = core::Stdio::Discarded,
            .stdout_mode = core::Stdio::Discarded,
            .stderr_mode = core::Stdio::Discarded,
        });
        ASSERT_TRUE(openssl.has_value());
        auto status = openssl->wait();
        ASSERT_TRUE(status.has_value() && status->success());
        m_server = test_support::HubServer::start(files, m_scratch.path(), test_support::HubServer::Tls { m_certificate, key });
        ASSERT_NE(m_server, nullptr);
        ASSERT_THAT(m_server->endpoint(), testing::StartsWith("https://"));
        m_client = *platform::CurlHttpClient::create();
    }

    HttpRequest request(std::string const& file, bool trust) const
    {
        HttpRequest request { .url = m_server->endpoint() + "/o/n/resolve/r/" + file, .connect_timeout = std::chrono::seconds(5), .stall_timeout = std::chrono::seconds(5) };
        if (trust)
            request.ca_file = m_certificate;
        return request;
    }

    test_support::ScratchDirectory m_scratch;
    std::filesystem::path m_certificate;
    std::unique_ptr<test_support::HubServer> m_server;
    std::shared_ptr<platform::CurlHttpClient> m_client;
};

TEST_F(HttpsClientTest, TrustsTheGivenCertificateAuthorityOnly)
{
    CollectingSink trusted;
    auto head = m_client->get(request("small.bin", true), trusted);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(trusted.body, "0123456789abcdefghij");

    CollectingSink refused;
    auto unverified = m_client->get(request("small.bin", false), refused);
    ASSERT_FALSE(unverified.has_value());
    EXPECT_EQ(unverified.error().kind, HttpFailure::Tls);
    EXPECT_TRUE(refused.heads.empty());
}

TEST_F(HttpsClientTest, FollowsHttpsRedirectsButNeverDownToHttp)
{
    m_server->set_scenario(R"({"files": {"up.bin": {"redirect": "https://127.0.0.1:{port}/mirror/small.bin"}, "down.bin": {"redirect": "http://127.0.0.1:{port}/mirror/small.bin"}}})");
    CollectingSink followed;
    auto head = m_client->get(request("up.bin", true), followed);
    ASSERT_TRUE(head.has_value()) << head.error().text;
    EXPECT_EQ(followed.body, "0123456789abcdefghij");

    for (auto policy : { RedirectPolicy::HttpsOnly, RedirectPolicy::HttpsOrSameLoopbackHost }) {
        CollectingSink sink;
        auto down = request("down.bin", true);
        down.redirects = policy;
        auto refused = m_client->get(down, sink);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, HttpFailure::RedirectRefused) << "an https request is never followed down to http";
        EXPECT_TRUE(sink.heads.empty());
    }
}

}
