// The chat site's tabs in a "Target.getTargets" reply, read as it comes
// from the browser (any shape): which targets are chat targets, how they
// rank, and which are duplicates of the one kept.
//
// A chat target is a target of type "page" whose address contains the
// site's host name (`ChatGptSite::host`, a plain substring test); service
// workers, frames and other sites never count. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop {

// The target infos of a "Target.getTargets" reply that are chat targets,
// in the browser's order; they point into `targets`.
std::vector<nlohmann::json const*> chatgpt_target_infos(nlohmann::json const& targets, std::string_view site_host);

// 0 for a waiting or challenge page (its lower-cased title holds "请稍候",
// "请稍等" or "just a moment"), 3 for an open conversation ("/c/" in the
// address), 2 for a title naming ChatGPT, 1 otherwise.
std::int32_t chatgpt_target_rank(std::string_view title, std::string_view url);

// The ids of the chat targets of a "Target.getTargets" reply, best rank
// first, targets of equal rank in the browser's order.
std::vector<std::string> ranked_chatgpt_target_ids(nlohmann::json const& targets, std::string_view site_host);

// The ids of the chat targets in the browser's order, without `kept_id`.
std::vector<std::string> duplicate_chatgpt_target_ids(nlohmann::json const& targets, std::string_view site_host,
    std::string_view kept_id);

}
