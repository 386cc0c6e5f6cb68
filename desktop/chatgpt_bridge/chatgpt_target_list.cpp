/*
 * Picks the chat site's tabs out of a target list and turns them into ordered id lists. One filter
 * decides what counts as a chat tab, and both the ranking and the duplicate list build on it, so
 * they agree on the set. Nothing is stored between calls, and a reply of the wrong shape yields an
 * empty list rather than an error.
 */
#include "desktop/chatgpt_bridge/chatgpt_target_list.h"

#include "core/text.h"
#include "desktop/chatgpt_bridge/cdp_values.h"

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
        // The url is dereferenced without a test because chatgpt_target_infos lets through only
        // entries with a string url. An entry without a string targetId is dropped.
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
    // The waiting test comes first, so a page titled "Just a moment..." ranks 0 even at a "/c/"
    // address.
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
    // A stable sort keeps the browser's order within a rank: ranks 1, 3, 1, 2 become 3, 2, 1, 1
    // with the two 1s unswapped.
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
        // A kept id that matches no target leaves every chat tab in the list.
        if (target.id != kept_id)
            ids.push_back(std::move(target.id));
    }
    return ids;
}

}
