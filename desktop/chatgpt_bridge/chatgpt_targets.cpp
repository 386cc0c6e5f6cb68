/*
 * Chooses one chat tab to work in, attaches a session to it and closes the rest. The ranked ids
 * are tried in turn: each tab is attached and probed for a ready composer, and sessions on tabs
 * that are passed over are detached again. Tabs are closed only once the one to keep has a
 * session. All steps share the caller's deadline.
 */
#include "desktop/chatgpt_bridge/chatgpt_targets.h"

#include "desktop/chatgpt_bridge/cdp_values.h"
#include "desktop/chatgpt_bridge/page_readiness.h"
#include "desktop/records/result.h"

#include <optional>

namespace desktop {

void close_duplicate_chatgpt_pages(CdpClient& client, std::string_view site_host, std::string_view kept_id, Deadline deadline)
{
    // The list is fetched anew, so tabs opened since the caller's own listing, such as a newly
    // created one, are taken into account.
    auto const targets = client.command(std::nullopt, "Target.getTargets", nlohmann::json::object(), deadline);
    if (!targets)
        return;
    for (auto const& id : duplicate_chatgpt_target_ids(*targets, site_host, kept_id))
        (void)client.command(std::nullopt, "Target.closeTarget", { { "targetId", id } }, deadline);
}

Result<std::string> attach_target(CdpClient& client, std::string_view target_id, Deadline deadline)
{
    auto const reply = TRY(client.command(std::nullopt, "Target.attachToTarget", { { "flatten", true }, { "targetId", target_id } }, deadline));
    auto const session = string_member(reply, "sessionId");
    // A reply without a string session id counts as a failed attach, since later commands need
    // that id to reach the page.
    if (!session)
        return std::unexpected(std::string("无法附加到 ChatGPT 页面。"));
    return std::string(*session);
}

void detach_target(CdpClient& client, std::string_view session_id, Deadline deadline)
{
    (void)client.command(std::nullopt, "Target.detachFromTarget", { { "sessionId", session_id } }, deadline);
}

Result<std::string> attach_chatgpt_page(CdpClient& client, std::string_view site_host, std::string_view address,
    Deadline deadline)
{
    auto const targets = TRY(client.command(std::nullopt, "Target.getTargets", nlohmann::json::object(), deadline));

    struct Attached {
        std::string target_id;
        std::string session_id;
    };
    // The first tab that answered the probe without being ready. Its session stays attached while
    // lower-ranked tabs are tried.
    std::optional<Attached> fallback;
    for (auto const& id : ranked_chatgpt_target_ids(targets, site_host)) {
        auto session = TRY(attach_target(client, id, deadline));
        auto readiness = composer_readiness_cancellable(client, session, deadline, {});
        // A failed probe rules out this tab alone; the search goes on with the next one, unlike a
        // failed attach, which ends it.
        if (!readiness) {
            detach_target(client, session, deadline);
            continue;
        }
        if (readiness->kind == ComposerReadiness::Kind::Ready) {
            // The fallback's session is released before its tab is closed as a duplicate.
            if (fallback)
                detach_target(client, fallback->session_id, deadline);
            close_duplicate_chatgpt_pages(client, site_host, id, deadline);
            return session;
        }
        if (!fallback)
            fallback = Attached { id, std::move(session) };
        else
            detach_target(client, session, deadline);
    }
    if (fallback) {
        close_duplicate_chatgpt_pages(client, site_host, fallback->target_id, deadline);
        return std::move(fallback->session_id);
    }

    // Reached when there was no chat tab or the probe failed on every one; those tabs are then
    // closed in favour of the new one.
    auto const created = TRY(client.command(std::nullopt, "Target.createTarget", { { "url", address } }, deadline));
    auto const target_id = string_member(created, "targetId");
    if (!target_id)
        return std::unexpected(std::string("浏览器未返回 ChatGPT 页面标识。"));
    std::string const id(*target_id);
    auto session = TRY(attach_target(client, id, deadline));
    close_duplicate_chatgpt_pages(client, site_host, id, deadline);
    return session;
}

}
