/*
 * Polls a browser over a DevTools connection of its own until one of its chat tabs has a ready
 * composer. Each round lists the targets, ranks them and tries them in turn: attach, ask the
 * readiness check, detach. One overall deadline bounds the wait, and the shorter limits for
 * connecting and for a round are cut to fit inside it.
 */
#include "desktop/chatgpt_bridge/login_wait.h"

#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/chatgpt_target_list.h"
#include "desktop/chatgpt_bridge/chatgpt_targets.h"
#include "desktop/chatgpt_bridge/devtools_url.h"
#include "desktop/chatgpt_bridge/page_readiness.h"
#include "desktop/records/result.h"

#include <algorithm>
#include <thread>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kConnectLimit = std::chrono::seconds(12);
constexpr auto kLookLimit = std::chrono::seconds(3);
constexpr auto kLookInterval = std::chrono::milliseconds(350);

bool shows_composer(CdpClient& client, std::string const& target_id, Deadline look_deadline)
{
    auto session = attach_target(client, target_id, look_deadline);
    if (!session)
        return false;
    // A blocked page or a failed check counts as not ready, so the wait goes on while the user is
    // still logging in.
    auto const readiness = composer_readiness_cancellable(client, *session, look_deadline, {});
    // Runs whatever the check returned, so repeated rounds do not pile up attached sessions.
    detach_target(client, *session, look_deadline);
    return readiness && readiness->kind == ComposerReadiness::Kind::Ready;
}

}

Result<void> wait_for_chatgpt_login_and_close(std::chrono::milliseconds timeout, std::uint16_t port,
    std::string_view site_host)
{
    auto const started = Clock::now();
    auto const deadline = started + timeout;
    // Shared by the address lookup and the connection: a 60 s time-out leaves them 12 s together,
    // a 5 s one leaves 5 s.
    auto const connect_deadline = std::min(deadline, started + kConnectLimit);

    auto const address = TRY(read_devtools_url_cancellable(port, connect_deadline, {}));
    auto client = TRY(CdpClient::connect(address, port, connect_deadline));

    for (;;) {
        auto const now = Clock::now();
        if (now >= deadline)
            return std::unexpected(std::string(kChatGptLoginWaitTimedOutText));
        // One limit for the listing and all tabs of this round; with 2 s left overall, the round
        // gets 2 s instead of 3.
        auto const look_deadline = std::min(now + kLookLimit, deadline);

        auto const targets = client.command(std::nullopt, "Target.getTargets", nlohmann::json::object(), look_deadline);
        if (!targets) {
            // A look cut short by the wait's own end is the wait timing out,
            // not the browser failing to answer.
            if (look_deadline == deadline && Clock::now() >= deadline)
                return std::unexpected(std::string(kChatGptLoginWaitTimedOutText));
            return std::unexpected(targets.error());
        }
        for (auto const& target_id : ranked_chatgpt_target_ids(*targets, site_host)) {
            if (shows_composer(client, target_id, look_deadline))
                return client.send_without_wait(nlohmann::json::object());
        }
        std::this_thread::sleep_for(kLookInterval);
    }
}

}
