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

TEST(IsLoopbackHost, KnowsTheLoopbackNamesAndAddresses)
{
    for (auto host : { "localhost", "127.0.0.1", "127.1.2.3", "::1" })
        EXPECT_TRUE(platform::is_loopback_host(host)) << host;
    for (auto host : { "", "example.com", "127.0.0.1.example.com", "127.0.0", "127.0.0.256", "128.0.0.1", "localhost.", "0.0.0.0", "::2" })
        EXPECT_FALSE(platform::is_loopback_host(host)) << host;
}

}
