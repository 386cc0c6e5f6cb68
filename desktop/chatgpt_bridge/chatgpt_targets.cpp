#include "desktop/chatgpt_bridge/chatgpt_targets.h"

#include "core/text.h"
#include "desktop/chatgpt_bridge/cdp_values.h"
#include "desktop/chatgpt_bridge/page_readiness.h"

#include <algorithm>
#include <optional>

namespace desktop {

namespace {

struct ChatTarget {
    std::string id;
    std::int32_t rank;
};

// The chat targets with a string id, in the browser's order.
std::vector<ChatTarget> chat_targets(nlohmann::json const& targets, std::string_view site_host)
{
    std::vector<ChatTarget> found;
    for (auto const* info : chatgpt_target_infos(targets, site_host)) {
        auto const id = string_member(*info, "targetId");
        if (id)
            found.push_back({ std::string(*id), chatgpt_target_rank(string_member(*info, "title").value_or(""), *string_member(*info, "url")) });
    }
    return found;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}

std::vector<nlohmann::json const*> chatgpt_target_infos(nlohmann::json const& targets, std::string_view site_host)
{
    std::vector<nlohmann::json const*> found;
    if (!targets.is_object())
        return found;
    auto const infos = targets.find("targetInfos");
    if (infos == targets.end() || !infos->is_array())
        return found;
    for (auto const& info : *infos) {
        auto const type = string_member(info, "type");
        auto const url = string_member(info, "url");
        if (type == "page" && url && url->find(site_host) != std::string_view::npos)
            found.push_back(&info);
    }
    return found;
}

std::int32_t chatgpt_target_rank(std::string_view title, std::string_view url)
{
    auto const lowered = core::to_lowercase(title);
    if (contains(lowered, "请稍候") || contains(lowered, "请稍等") || contains(lowered, "just a moment"))
        return 0;
    if (contains(url, "/c/"))
        return 3;
    if (contains(lowered, "chatgpt"))
        return 2;
    return 1;
}

std::vector<std::string> ranked_chatgpt_target_ids(nlohmann::json const& targets, std::string_view site_host)
{
    auto found = chat_targets(targets, site_host);
    std::ranges::stable_sort(found, [](ChatTarget const& a, ChatTarget const& b) { return a.rank > b.rank; });
    std::vector<std::string> ids;
    ids.reserve(found.size());
    for (auto& target : found)
        ids.push_back(std::move(target.id));
    return ids;
}

std::vector<std::string> duplicate_chatgpt_target_ids(nlohmann::json const& targets, std::string_view site_host,
    std::string_view kept_id)
{
    std::vector<std::string> ids;
    for (auto& target : chat_targets(targets, site_host)) {
        if (target.id != kept_id)
            ids.push_back(std::move(target.id));
    }
    return ids;
}

void close_duplicate_chatgpt_pages(CdpClient& client, std::string_view site_host, std::string_view kept_id, Deadline deadline)
{
    auto const targets = client.command(std::nullopt, "Target.getTargets", nlohmann::json::object(), deadline);
    if (!targets)
        return;
    for (auto const& id : duplicate_chatgpt_target_ids(*targets, site_host, kept_id))
        (void)client.command(std::nullopt, "Target.closeTarget", { { "targetId", id } }, deadline);
}

BridgeResult<std::string> attach_target(CdpClient& client, std::string_view target_id, Deadline deadline)
{
    auto const reply = TRY(client.command(std::nullopt, "Target.attachToTarget", { { "flatten", true }, { "targetId", target_id } }, deadline));
    auto const session = string_member(reply, "sessionId");
    if (!session)
        return std::unexpected(std::string("无法附加到 ChatGPT 页面。"));
    return std::string(*session);
}

void detach_target(CdpClient& client, std::string_view session_id, Deadline deadline)
{
    (void)client.command(std::nullopt, "Target.detachFromTarget", { { "sessionId", session_id } }, deadline);
}

BridgeResult<std::string> attach_chatgpt_page(CdpClient& client, std::string_view site_host, std::string_view address,
    Deadline deadline)
{
    auto const targets = TRY(client.command(std::nullopt, "Target.getTargets", nlohmann::json::object(), deadline));

    struct Attached {
        std::string target_id;
        std::string session_id;
    };
    std::optional<Attached> fallback;
    for (auto const& id : ranked_chatgpt_target_ids(targets, site_host)) {
        auto session = TRY(attach_target(client, id, deadline));
        auto readiness = composer_readiness_cancellable(client, session, deadline, {});
        if (!readiness) {
            detach_target(client, session, deadline);
            continue;
        }
        if (readiness->kind == ComposerReadiness::Kind::Ready) {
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
