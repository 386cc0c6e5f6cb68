// One whole ChatGPT turn against the fake chat site (the answer shown at
// once), in Debian's headless Chromium with a page already attached and
// ready: the steps a refinement runs from its DevTools connection to the
// validated text (connect to the running browser, attach the chat tab,
// bring it forward, the conversation, the dialog, the composer wait, the
// profile check, the turn and the answer's checks).
//
// The page's only fixed delay is the answer's stable window (450 ms: the
// answer counts as finished once it has not changed for that long), which
// is taken off the figure; a second series runs with that window at 0 as a
// cross-check. Prints the median, the 90th percentile and the extremes.
#include "core/tcp.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge.h"
#include "desktop/chatgpt_bridge/chatgpt_targets.h"
#include "desktop/chatgpt_bridge/page_readiness.h"
#include "desktop/chatgpt_bridge/refinement_prompt.h"

#include "desktop/records/result.h"
#include "support/fake_chat_site.h"
#include "support/scratch_directory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 3;
constexpr int kRuns = 30;
std::string const kText = "嗯那个我们明天明天上午十点开会然后讨论 Zorvane 的整理链路";

double millis_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::uint16_t free_port()
{
    auto listener = core::TcpListener::bind_loopback(0);
    return listener ? listener->port() : 0;
}

// One refinement's steps after the browser is up; the text or the failure.
desktop::Result<std::string> one_turn(desktop::ChatGptBridge& bridge)
{
    auto const start = Clock::now();
    auto const deadline = start + bridge.config.timeout;
    auto client = TRY(bridge.connect_cancellable(deadline, false, {}));
    auto const session = TRY(desktop::attach_chatgpt_page(client, bridge.config.site.host, bridge.start_page(), deadline));
    TRY(client.command(session, "Page.bringToFront", nlohmann::json::object(), deadline));
    bool const in_project = TRY(bridge.prepare_project_conversation(client, session, deadline, {}));
    TRY(desktop::dismiss_history_rate_limit_dialog(client, session, deadline));
    TRY(desktop::wait_for_composer(client, session, deadline, {}));
    if (!bridge.message_sent)
        TRY(bridge.ensure_profile_before_first_message(client, session, deadline, {}));
    auto const prompt = desktop::refinement_prompt(kText, "Chinese", in_project);
    return bridge.run_refinement_turns(client, session, { .prompt = prompt, .source_text = kText, .in_project = in_project, .deadline = deadline, .start = start });
}

struct Series {
    std::vector<double> millis;

    void print(char const* name) const
    {
        auto sorted = millis;
        std::ranges::sort(sorted);
        auto const at = [&](double share) { return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * static_cast<double>(sorted.size())))]; };
        fmt::print("{:<44} median {:7.1f} ms   p90 {:7.1f} ms   min {:7.1f} ms   max {:7.1f} ms   ({} runs)\n", name, at(0.5), at(0.9), sorted.front(), sorted.back(), sorted.size());
    }
};

bool run_series(desktop::ChatGptBridge& bridge, std::chrono::milliseconds stable, Series& series)
{
    bridge.config.page_waits.stable_answer = stable;
    for (int run = 0; run < kWarmUp + kRuns; ++run) {
        auto const started = Clock::now();
        auto text = one_turn(bridge);
        double const took = millis_since(started);
        if (!text || *text != kText) {
            fmt::print(stderr, "chatgpt turn: {}\n", text ? "wrong answer " + *text : text.error());
            return false;
        }
        if (run >= kWarmUp)
            series.millis.push_back(took - static_cast<double>(stable.count()));
    }
    return true;
}

}

int main()
{
    // The fake site's files, wherever the benchmark is started from.
    ::setenv("ZORVANE_SOURCE_ROOT", ZORVANE_SOURCE_ROOT, 0);
    test_support::ScratchDirectory scratch;
    test_support::FakeChatSite site;
    if (!site.failure().empty()) {
        fmt::print(stderr, "chatgpt turn: {}\n", site.failure());
        return 1;
    }
    desktop::ChatGptBridgeConfig config;
    config.profile_dir = scratch.path() / "chatgpt-browser-profile";
    config.browser_override = ZORVANE_BROWSER_WRAPPER;
    config.system_browsers = {};
    config.debug_port = free_port();
    config.site = site.site();
    desktop::ChatGptBridge bridge(config, "GPT-5.6 Sol", "极速");

    // The browser started and the page attached and ready once, as after
    // the first refinement; the first turn also applies the profile.
    auto const launched = Clock::now();
    auto first = one_turn(bridge);
    if (!first) {
        fmt::print(stderr, "chatgpt turn: {}\n", first.error());
        return 1;
    }
    fmt::print("first turn with a cold browser, the profile applied:  {:.0f} ms\n", millis_since(launched));

    Series real_window;
    Series no_window;
    if (!run_series(bridge, 450ms, real_window) || !run_series(bridge, 0ms, no_window))
        return 1;
    real_window.print("whole turn minus the 450 ms stable window");
    no_window.print("whole turn with the stable window at 0");
    bridge.shutdown();
    return 0;
}
