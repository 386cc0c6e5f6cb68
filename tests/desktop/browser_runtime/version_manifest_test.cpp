// The stable manifest as the runtime reads it: the keys it needs, a key
// given twice or of another type refused, other keys skipped; the
// platform's entry and the trusted prefix.
#include "desktop/browser_runtime/version_manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace desktop;
using testing::HasSubstr;

// The closing slash is part of the prefix, and several rows below depend on it.
constexpr char const* kPublicPrefix = "https://storage.googleapis.com/chrome-for-testing-public/";

TEST(VersionManifest, ReadsTheStableChannelAndSkipsTheRest)
{
    // The Beta channel, the extra keys of Stable and the chromedriver list are there to be
    // skipped. Two linux64 entries follow each other, so the lookup further down shows which of
    // them wins.
    auto manifest = parse_version_manifest(R"({
        "timestamp": "2026-01-01T00:00:00.000Z",
        "channels": {
            "Beta": {"version": "132", "downloads": {"chrome": []}},
            "Stable": {"channel": "Stable", "version": "131.0.6778.85", "revision": "1",
                "downloads": {
                    "chrome": [
                        {"platform": "mac-arm64", "url": "https://storage.googleapis.com/chrome-for-testing-public/131/mac-arm64/chrome-mac-arm64.zip"},
                        {"platform": "linux64", "url": "https://storage.googleapis.com/chrome-for-testing-public/131/linux64/chrome-linux64.zip"},
                        {"platform": "linux64", "url": "https://elsewhere.example/second.zip"}
                    ],
                    "chromedriver": [{"platform": "linux64", "url": "x"}]
                }}
        }
    })");
    // The manifest is dereferenced below, so a failed parse has to end the test here and print its
    // error.
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->channels.Stable.version, "131.0.6778.85");
    auto const* linux64 = find_platform_download(*manifest, "linux64");
    ASSERT_NE(linux64, nullptr);
    // The first of the two linux64 entries is the one found; the second, at another host, is
    // passed over.
    EXPECT_EQ(linux64->url, "https://storage.googleapis.com/chrome-for-testing-public/131/linux64/chrome-linux64.zip");
    // Platform names are matched with case, and no match gives a null pointer.
    EXPECT_EQ(find_platform_download(*manifest, "Linux64"), nullptr);
    EXPECT_EQ(find_platform_download(*manifest, "win64"), nullptr);
}

TEST(VersionManifest, RefusesARepeatedMissingOrMistypedKey)
{
    struct Case {
        char const* text;
        char const* message;
    };
    // The duplicate rows go down through the nesting levels, from channels to a download entry. In
    // the first two the repeated object is empty and so lacks its own needed keys, yet the
    // duplicate is what gets reported: the repeat must be refused before its value is judged.
    Case const cases[] = {
        { R"({"channels":{"Stable":{"version":"1","downloads":{"chrome":[]}}},"channels":{}})", "duplicate field `channels`" },
        { R"({"channels":{"Stable":{"version":"1","downloads":{"chrome":[]}},"Stable":{}}})", "duplicate field `Stable`" },
        { R"({"channels":{"Stable":{"version":"1","version":"2","downloads":{"chrome":[]}}}})", "duplicate field `version`" },
        { R"({"channels":{"Stable":{"version":"1","downloads":{"chrome":[],"chrome":[]}}}})", "duplicate field `chrome`" },
        { R"({"channels":{"Stable":{"version":"1","downloads":{"chrome":[{"platform":"linux64","url":"a","url":"b"}]}}}})", "duplicate field `url`" },
        { R"({"channels":{"Stable":{"downloads":{"chrome":[]}}}})", "missing field `version`" },
        { R"({"channels":{"Stable":{"version":"1","downloads":{"chrome":[{"url":"a"}]}}}})", "missing field `platform`" },
        { R"({"channels":{}})", "missing field `Stable`" },
        { R"({"channels":{"Stable":{"version":131,"downloads":{"chrome":[]}}}})", "invalid type: integer `131`, expected a string" },
        { R"({"channels":{"Stable":{"version":"1","downloads":{"chrome":{}}}}})", "invalid type: map, expected a sequence" },
        { "[", "EOF while parsing" },
    };
    for (auto const& c : cases) {
        auto manifest = parse_version_manifest(c.text);
        ASSERT_FALSE(manifest) << c.text;
        // The text is matched as a part, so the parser may add more around it, such as a position.
        EXPECT_THAT(manifest.error().text(), HasSubstr(c.message)) << c.text;
    }
}

TEST(TrustedDownload, ComparesThePrefixByteForByte)
{
    EXPECT_TRUE(is_trusted_download_url(std::string(kPublicPrefix) + "131/linux64/chrome-linux64.zip", kPublicPrefix));
    // The prefix alone already counts as being under itself.
    EXPECT_TRUE(is_trusted_download_url(kPublicPrefix, kPublicPrefix));
    // One byte shorter than the prefix, with the closing slash gone, is already a mismatch.
    EXPECT_FALSE(is_trusted_download_url("https://storage.googleapis.com/chrome-for-testing-public", kPublicPrefix));
    EXPECT_FALSE(is_trusted_download_url("http://storage.googleapis.com/chrome-for-testing-public/x.zip", kPublicPrefix));
    // Agrees with the prefix up to .com, where a dot stands in place of the slash that ends the
    // host.
    EXPECT_FALSE(is_trusted_download_url("https://storage.googleapis.com.evil.example/chrome-for-testing-public/x.zip", kPublicPrefix));
    EXPECT_FALSE(is_trusted_download_url("https://evil.example/chrome-for-testing-public/x.zip", kPublicPrefix));
    EXPECT_FALSE(is_trusted_download_url("HTTPS://storage.googleapis.com/chrome-for-testing-public/x.zip", kPublicPrefix));
    EXPECT_FALSE(is_trusted_download_url("", kPublicPrefix));
}

TEST(TrustedDownload, RefusesAnAddressThatLeadsOutOfThePrefix)
{
    struct Case {
        std::string url;
        std::string prefix;
        bool trusted;
    };
    std::string const official = kPublicPrefix;
    // Four folders deep, so the four .. steps in the rows using it climb to the root of the host.
    std::string const loopback = "https://127.0.0.1:8443/o/n/resolve/r/";
    // Dot segments are allowed as long as the path never climbs above the prefix.
    // 140.0.1/../141.0.2 goes one level down, back to zero and down again, so it passes;
    // 140.0.1/../../other-bucket reaches minus one and fails. Encoded dots, encoded slashes and
    // backslashes must count like the plain ones, while dots behind the question mark belong to
    // the query and move nothing. /a/bc begins with the text of /a/b yet is another folder.
    Case const cases[] = {
        { official + "140.0.1/linux64/chrome-linux64.zip", official, true },
        { official + "140.0.1/../141.0.2/linux64/chrome-linux64.zip", official, true },
        { official + "./140.0.1/chrome-linux64.zip", official, true },
        { official + "..", official, false },
        { official + "../other-bucket/chrome-linux64.zip", official, false },
        { official + "140.0.1/../../other-bucket/x.zip", official, false },
        { official + "%2e%2e/other-bucket/x.zip", official, false },
        { official + "%2E%2E/other-bucket/x.zip", official, false },
        { official + ".%2e/other-bucket/x.zip", official, false },
        { official + "140.0.1%2f..%2f..%2fother-bucket/x.zip", official, false },
        { official + "140.0.1%2F..%2F..%2Fother-bucket/x.zip", official, false },
        { official + "140.0.1%5c..%5c..%5cother-bucket/x.zip", official, false },
        { official + "140.0.1%5C..%5C..%5Cother-bucket/x.zip", official, false },
        { official + "140.0.1\\..\\..\\other-bucket/x.zip", official, false },
        { official + "x.zip?path=../../other-bucket", official, true },
        { loopback + "chrome-linux64.zip", loopback, true },
        { loopback + "../../../../mirror/chrome-linux64.zip", loopback, false },
        { loopback + "..%2f..%2f..%2f..%2fmirror/chrome-linux64.zip", loopback, false },
        // A prefix without its closing separator still holds whole segments only.
        { "https://h/a/b/x.zip", "https://h/a/b", true },
        { "https://h/a/bc/x.zip", "https://h/a/b", false },
        { "https://h/a/b/../bc/x.zip", "https://h/a/b", false },
        { "https://h:443/a/x.zip", "https://h:443/a/", true },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_trusted_download_url(c.url, c.prefix), c.trusted) << c.url << " under " << c.prefix;
}

}
