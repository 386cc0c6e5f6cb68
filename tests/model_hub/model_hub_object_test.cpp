// What a hub's answer says of a file: its size and, for a large-file
// storage object, its SHA-256, from the headers the real hub sends.
#include "platform/model_hub_object.h"

#include <gtest/gtest.h>

namespace {

using platform::ContentRange;
using platform::HttpResponseHead;
using platform::HubObject;

constexpr char const* kSha = "4e2f1c0b9a8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f";

TEST(Sha256FromEtag, TakesSixtyFourHexDigitsQuotedOrNot)
{
    std::string const sha = kSha;
    std::string upper = sha;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string etag;
        std::optional<std::string> sha256;
    };
    for (auto const& c : {
             Case { "\"" + sha + "\"", sha },
             Case { sha, sha },
             Case { "W/\"" + sha + "\"", sha },
             Case { "\"" + upper + "\"", sha },
             Case { "\"" + sha.substr(0, 40) + "\"", std::nullopt },
             Case { "\"" + sha + "0\"", std::nullopt },
             Case { "\"" + sha.substr(0, 63) + "g\"", std::nullopt },
             Case { "\"" + sha, std::nullopt },
             Case { "", std::nullopt },
         }) {
        EXPECT_EQ(platform::sha256_from_etag(c.etag), c.sha256) << c.etag;
    }
}

TEST(AnnouncedObject, PrefersTheLinkedNamesOverTheAnswersOwn)
{
    std::string const quoted = std::string("\"") + kSha + "\"";
    std::string const blob = "\"0123456789abcdef0123456789abcdef01234567\"";
    struct Case {
        char const* what;
        HttpResponseHead head;
        HubObject object;
    };
    Case const cases[] = {
        { "a linked object", { .status = 200, .content_length = 10, .linked_size = 2'100'000'000, .linked_etag = quoted, .etag = "\"storage\"" },
            { 2'100'000'000, kSha } },
        { "a plain file", { .status = 200, .content_length = 10, .etag = blob }, { 10, std::nullopt } },
        { "a hub tag that is a SHA-256", { .status = 200, .content_length = 10, .etag = quoted }, { 10, kSha } },
        { "no length at all", { .status = 200 }, { std::nullopt, std::nullopt } },
        { "a range answer", { .status = 206, .content_length = 5, .content_range = ContentRange { 5, 9, 10 } }, { 10, std::nullopt } },
        { "a range answer of unknown length", { .status = 206, .content_length = 5, .content_range = ContentRange { 5, 9, std::nullopt } }, { std::nullopt, std::nullopt } },
        { "a refused range", { .status = 416, .content_range = ContentRange { std::nullopt, std::nullopt, 10 } }, { 10, std::nullopt } },
        { "a linked size on a range answer", { .status = 206, .content_range = ContentRange { 5, 9, 10 }, .linked_size = 12 }, { 12, std::nullopt } },
        { "a linked tag that is no SHA-256, a hub tag that is", { .status = 200, .linked_etag = blob, .etag = quoted }, { std::nullopt, kSha } },
        { "an error", { .status = 404, .content_length = 9 }, { std::nullopt, std::nullopt } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::announced_object(c.head), c.object) << c.what;
}

}
