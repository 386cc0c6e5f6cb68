#include "platform/http_url.h"

#include <gtest/gtest.h>

namespace {

using platform::UrlOrigin;

TEST(PercentEncodeComponent, KeepsOnlyUnreservedBytes)
{
    EXPECT_EQ(platform::percent_encode_component("Qwen3-ASR_1.7B~8bit"), "Qwen3-ASR_1.7B~8bit");
    EXPECT_EQ(platform::percent_encode_component("refs/pr/1"), "refs%2Fpr%2F1");
    EXPECT_EQ(platform::percent_encode_component("a b?#%"), "a%20b%3F%23%25");
    EXPECT_EQ(platform::percent_encode_component("模型"), "%E6%A8%A1%E5%9E%8B");
    EXPECT_EQ(platform::percent_encode_component(""), "");
}

TEST(WithoutUserInfo, DropsTheUserPartOfTheAuthorityOnly)
{
    struct Case {
        char const* url;
        char const* shown;
    };
    Case const cases[] = {
        { "https://user:s3cret@hub.example/owner/model", "https://hub.example/owner/model" },
        { "http://user@127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "HTTPS://a@b:c@hub.example:443/x", "HTTPS://hub.example:443/x" },
        { "ws://user:pw@[::1]:9222/devtools/browser/1", "ws://[::1]:9222/devtools/browser/1" },
        { "https://@hub.example/", "https://hub.example/" },
        { "//user:pw@hub.example/x", "//hub.example/x" },
        { "user:s3cret@hub.example/x", "hub.example/x" },
        { "https://user:pw@", "https://" },
        // An "@" after the authority is part of the path, the query or the
        // fragment, which the client sends as they are.
        { "https://hub.example/a@b?c=d@e#f@g", "https://hub.example/a@b?c=d@e#f@g" },
        { "https://hub.example?mail=a@b", "https://hub.example?mail=a@b" },
        { "https://hub.example", "https://hub.example" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::without_user_info(c.url), c.shown) << c.url;
}

struct OriginCase {
    char const* url;
    std::optional<UrlOrigin> expected;
};

class ParseUrlOrigin : public testing::TestWithParam<OriginCase> { };

TEST_P(ParseUrlOrigin, ReadsSchemeHostAndPort)
{
    EXPECT_EQ(platform::parse_url_origin(GetParam().url), GetParam().expected) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseUrlOrigin,
    testing::Values(
        OriginCase { "https://huggingface.co/a/b", UrlOrigin { "https", "huggingface.co", std::nullopt } },
        OriginCase { "HTTP://LocalHost:8080", UrlOrigin { "http", "localhost", 8080 } },
        OriginCase { "http://user:pw@127.0.0.1:99/x?y#z", UrlOrigin { "http", "127.0.0.1", 99 } },
        OriginCase { "http://[::1]:5/", UrlOrigin { "http", "::1", 5 } },
        OriginCase { "ftp://127.0.0.1/file", UrlOrigin { "ftp", "127.0.0.1", std::nullopt } },
        OriginCase { "/relative/path", std::nullopt },
        OriginCase { "http://", std::nullopt },
        OriginCase { "http://host:99999/", std::nullopt },
        OriginCase { "http://host:x/", std::nullopt },
        OriginCase { "1http://host/", std::nullopt },
        OriginCase { "http://[::1/", std::nullopt }));

TEST(NormalisedUrlPath, ResolvesThePathAsAServerWould)
{
    struct Case {
        char const* url;
        std::optional<std::string> path;
    };
    for (auto const& c : {
             Case { "https://h/a/b/c.zip", "/a/b/c.zip" },
             Case { "https://h", "/" },
             Case { "https://h?x=/../y", "/" },
             Case { "https://h/a/b/../../../../etc/x", "/etc/x" },
             Case { "https://h/a/./b/.", "/a/b/" },
             Case { "https://h/a/b/..", "/a/" },
             Case { "https://h/a/%2e%2E/x", "/x" },
             Case { "https://h/a/.%2e/x", "/x" },
             Case { "https://h/a/b%2f..%2F..%2fx", "/x" },
             Case { "https://h/a/b%5c..%5C..%5cx", "/x" },
             Case { "https://h/a/b\\..\\..\\x", "/x" },
             Case { "https://h/a/..x/y", "/a/..x/y" },
             Case { "https://h/a/%252e%252e/x", "/a/%252e%252e/x" },
             Case { "https://h/a//../b", "/a/b" },
             Case { "https://h/a/b?q=../../x#../y", "/a/b" },
             Case { "https://h/a/b#frag/../../x", "/a/b" },
             Case { "https://h/a%2", "/a%2" },
             Case { "/relative/../x", std::nullopt },
         }) {
        EXPECT_EQ(platform::normalised_url_path(c.url), c.path) << c.url;
    }
}

TEST(IsPathWithin, ComparesWholeSegments)
{
    struct Case {
        char const* path;
        char const* base;
        bool within;
    };
    for (auto const& c : {
             Case { "/a/b", "/a/b", true },
             Case { "/a/b/c", "/a/b", true },
             Case { "/a/b/c", "/a/b/", true },
             Case { "/a/b/", "/a/b/", true },
             Case { "/a/bc", "/a/b", false },
             Case { "/a/bc", "/a/b/", false },
             Case { "/a/b", "/a/b/", false },
             Case { "/a", "/a/b", false },
             Case { "/x/a/b", "/a/b", false },
         }) {
        EXPECT_EQ(platform::is_path_within(c.path, c.base), c.within) << c.path << " in " << c.base;
    }
}

TEST(EffectivePort, FallsBackToTheSchemesDefault)
{
    EXPECT_EQ(platform::effective_port({ "https", "h", std::nullopt }), 443);
    EXPECT_EQ(platform::effective_port({ "http", "h", std::nullopt }), 80);
    EXPECT_EQ(platform::effective_port({ "https", "h", 8443 }), 8443);
    EXPECT_EQ(platform::effective_port({ "ftp", "h", std::nullopt }), std::nullopt);
}

TEST(IsLoopbackHost, KnowsTheLoopbackNamesAndAddresses)
{
    for (auto host : { "localhost", "127.0.0.1", "127.1.2.3", "::1" })
        EXPECT_TRUE(platform::is_loopback_host(host)) << host;
    for (auto host : { "", "example.com", "127.0.0.1.example.com", "127.0.0", "127.0.0.256", "128.0.0.1", "localhost.", "0.0.0.0", "::2" })
        EXPECT_FALSE(platform::is_loopback_host(host)) << host;
}

}
