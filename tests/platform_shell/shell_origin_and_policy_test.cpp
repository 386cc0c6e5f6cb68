// What the asset scheme counts as the app's own pages, and the policy it
// sends with them.
#include "platform/linux/asset_scheme_csp.h"
#include "platform/linux/asset_scheme_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(AppOrigin, only_the_asset_scheme_on_localhost_is_local)
{
    struct Case {
        char const* uri;
        bool local;
    };
    // Scheme and authority must match exactly, so a port, a user name or a longer host that merely
    // begins with "localhost" makes the page foreign. A plain prefix test would accept
    // "localhost.evil.example". Path, query and fragment play no part, and the path may be
    // missing.
    Case const cases[] = {
        { "zorvane://localhost/index.html", true },
        { "zorvane://localhost/", true },
        { "zorvane://localhost", true },
        { "zorvane://localhost/index.html?again#top", true },
        { "zorvane://localhost.evil.example/index.html", false },
        { "zorvane://localhost:8080/index.html", false },
        { "zorvane://user@localhost/index.html", false },
        { "zorvane://other/index.html", false },
        { "https://localhost/index.html", false },
        { "file:///etc/hostname", false },
        { "about:blank", false },
        { "", false },
    };
    for (auto const& [uri, local] : cases) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(platform::is_app_page_uri(uri), local);
    }
    EXPECT_EQ(platform::app_page_uri("index.html"), "zorvane://localhost/index.html");
    // A leading slash is optional in the argument and is not doubled in the result.
    EXPECT_EQ(platform::app_page_uri("/index.html"), "zorvane://localhost/index.html");
}

TEST(PagePolicy, script_hashes_join_the_script_directive)
{
    constexpr std::string_view policy
        = "default-src 'self'; connect-src ipc: http://ipc.localhost http://localhost:1420 ws://localhost:1420; "
          "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; script-src 'self'; object-src 'none'; "
          "base-uri 'self'; frame-ancestors 'none'";
    // Pins the text joined from several literals, so a space lost at a seam is noticed here and
    // not as a puzzling mismatch below.
    ASSERT_EQ(policy.size(), 251u);
    // Each source carries its own single quotes, which the policy syntax requires, and is joined
    // in as it stands.
    std::string_view const global[] = { "'sha256-AAA='" };
    std::string_view const page[] = { "'sha256-BBB='", "'sha256-CCC='" };

    struct Case {
        char const* name;
        std::string_view policy;
        // Spans only view the arrays above, which therefore have to outlive the cases. Empty
        // braces mean no hashes.
        std::span<std::string_view const> global;
        std::span<std::string_view const> page;
        std::string expected;
    };
    // Hashes go to the end of an existing script-src, global ones before the page's. A policy
    // without that directive gets a new one at its end, starting with 'self' so the app's own
    // scripts still load. Names are compared whole, so script-src-elem doesn't count. When the
    // policy is rebuilt, empty parts vanish and the rest is trimmed and joined with "; ".
    Case const cases[] = {
        { "no hashes", policy, {}, {}, std::string(policy) },
        { "global then page hashes", policy, global, page,
            "default-src 'self'; connect-src ipc: http://ipc.localhost http://localhost:1420 ws://localhost:1420; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB=' 'sha256-CCC='; "
            "object-src 'none'; base-uri 'self'; frame-ancestors 'none'" },
        { "no script directive", "default-src 'self'", global, {}, "default-src 'self'; script-src 'self' 'sha256-AAA='" },
        { "script-src-elem is another directive", "script-src-elem 'self'", global, {}, "script-src-elem 'self'; script-src 'self' 'sha256-AAA='" },
        { "untidy separators", " script-src 'self' ;; img-src data: ", global, {}, "script-src 'self' 'sha256-AAA='; img-src data:" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(platform::policy_with_script_hashes(test.policy, test.global, test.page), test.expected);
    }
}

TEST(PagePolicy, a_served_page_loads_no_frames_whatever_the_configured_policy_says)
{
    std::string_view const global[] = { "'sha256-AAA='" };
    struct Case {
        char const* name;
        std::string_view policy;
        std::string expected;
    };
    // Existing frame-src and child-src directives are taken out before the 'none' ones are
    // appended. Appending alone would not help, because a browser keeps the first of two
    // directives with the same name. frame-ancestors stays: it governs who may embed this page,
    // not what the page embeds. The empty policy shows that no stray separator is left at the
    // front.
    Case const cases[] = {
        { "the application's policy",
            "default-src 'self'; script-src 'self'; object-src 'none'; base-uri 'self'; frame-ancestors 'none'",
            "default-src 'self'; script-src 'self' 'sha256-AAA='; object-src 'none'; base-uri 'self'; frame-ancestors 'none'; "
            "frame-src 'none'; child-src 'none'" },
        { "frames allowed by the configuration", "frame-src https:; child-src *; script-src 'self'; frame-src-x a",
            "script-src 'self' 'sha256-AAA='; frame-src-x a; frame-src 'none'; child-src 'none'" },
        { "frame-ancestors is another directive", "frame-ancestors 'none'", "frame-ancestors 'none'; script-src 'self' 'sha256-AAA='; frame-src 'none'; child-src 'none'" },
        { "an empty policy", "", "script-src 'self' 'sha256-AAA='; frame-src 'none'; child-src 'none'" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(platform::served_page_policy(test.policy, global, {}), test.expected);
    }
    // Called by itself this step adds no script-src; that directive comes from the hash step,
    // which `served_page_policy` combines with it.
    EXPECT_EQ(platform::policy_without_frames("img-src data:; frame-src 'self'"), "img-src data:; frame-src 'none'; child-src 'none'");
}

}
