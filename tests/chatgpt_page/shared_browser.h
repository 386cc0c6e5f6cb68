// The fixture of the ChatGPT page tests: one headless Chromium for the
// whole binary, launched by a real ChatGptBridge on a free port with a
// scratch profile, and for every case a fresh fake chat site, a fresh
// DevTools connection and no tabs left from the case before.
//
// The shared bridge is reset to its initial page state for every case and
// pointed at the case's site; the page scripts' fixed waits are shortened
// so the failure cases stay quick (the answer's stable window keeps its
// real 450 ms).
#pragma once

#include "desktop/chatgpt_bridge/chatgpt_bridge.h"

#include "support/deadline.h"
#include "support/fake_chat_site.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop {

using namespace std::chrono_literals;

using test_support::in;

// The bridge whose browser the whole binary shares.
ChatGptBridge& shared_bridge();

class ChatPage : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a new tab at the site's `path` (a full address when it has a
    // scheme) and waits for its document to have loaded: its session.
    std::string open(std::string_view path);

    // Evaluates an expression in the session; a failure fails the case.
    nlohmann::json eval(std::string const& session, std::string const& expression);

    // The page targets of the browser: {targetId, url} pairs.
    std::vector<std::pair<std::string, std::string>> pages();
    // The page targets once there are `count` of them (a closed tab goes
    // away a little after the browser has answered), or after the limit
    // that bounds a fault.
    std::vector<std::pair<std::string, std::string>> pages_once(std::size_t count);

    // The fake page's own record of what it saw.
    nlohmann::json page_events(std::string const& session);

    test_support::FakeChatSite site;
    std::optional<CdpClient> client;
};

}
