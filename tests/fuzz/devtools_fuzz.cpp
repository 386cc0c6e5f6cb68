// Any bytes as what the browser's DevTools side answers: the whole
// "/json/version" response, and, when the bytes are JSON, a reply to
// "Runtime.evaluate" and a "Target.getTargets" listing (the targets the
// old "/json/list" gave).
//
// The version response either names an address or fails with one of its
// four documented texts, and the length it waits for never ends inside
// the head; an address that reads as a WebSocket address has a host
// without user information, a port and a resource path. An evaluation
// fails exactly when the reply holds "exceptionDetails" and otherwise
// answers "/result/value" or null. The chat targets are pages of the site
// that come from the listing itself, ranked best first, and the
// duplicates are those targets without the kept one.
#include "core/json_reader.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/chatgpt_target_list.h"
#include "desktop/chatgpt_bridge/devtools_url.h"
#include "desktop/chatgpt_bridge/websocket_client.h"
#include "tests/fuzz/fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSiteHost = "chatgpt.com";

void check_websocket_address(std::string const& address)
{
    auto const parsed = desktop::parse_websocket_address(address);
    if (!parsed) {
        fuzz::check(parsed.error().starts_with("unsupported WebSocket address: ") || parsed.error().starts_with("invalid port in WebSocket address: "));
        return;
    }
    fuzz::check(address.starts_with("ws://"));
    fuzz::check(!parsed->host.empty());
    fuzz::check(parsed->host.find_first_of("@/?#") == std::string::npos);
    fuzz::check(parsed->port != 0);
    fuzz::check(parsed->resource.starts_with('/'));
    fuzz::check(parsed->resource.find('#') == std::string::npos);
}

void check_version_response(std::string_view response)
{
    if (auto const expected = desktop::expected_http_response_len(response)) {
        auto const blank = response.find("\r\n\r\n");
        fuzz::check(blank != std::string_view::npos && *expected >= blank + 4);
    }
    auto const url = desktop::devtools_url_from_response(response);
    if (!url) {
        auto const& text = url.error();
        fuzz::check(text == "CDP 版本接口返回了无效 HTTP 响应。" || text == "CDP 版本接口缺少 webSocketDebuggerUrl。"
            || (text.starts_with("CDP 版本接口未就绪（") && text.ends_with("）。")) || text.starts_with("CDP 版本接口返回了无效 JSON："));
        return;
    }
    fuzz::check(response.starts_with("HTTP/1.1 200") || response.starts_with("HTTP/1.0 200"));
    check_websocket_address(*url);
}

void check_evaluation(nlohmann::json const& reply)
{
    auto const value = desktop::evaluation_value(reply);
    bool const threw = reply.is_object() && reply.contains("exceptionDetails");
    fuzz::check(value.has_value() != threw);
    if (!value) {
        fuzz::check(value.error().starts_with("ChatGPT 页面脚本执行失败："));
        return;
    }
    nlohmann::json expected;
    if (reply.is_object() && reply.contains("result") && reply["result"].is_object() && reply["result"].contains("value"))
        expected = reply["result"]["value"];
    fuzz::check(*value == expected);
}

bool points_into(nlohmann::json const& listing, nlohmann::json const* info)
{
    auto const& infos = listing["targetInfos"];
    return std::ranges::any_of(infos, [&](nlohmann::json const& candidate) { return &candidate == info; });
}

void check_targets(nlohmann::json const& listing)
{
    auto const infos = desktop::chatgpt_target_infos(listing, kSiteHost);
    std::vector<std::string> ids;
    for (auto const* info : infos) {
        fuzz::check(points_into(listing, info));
        fuzz::check((*info)["type"] == "page");
        fuzz::check((*info)["url"].get_ref<std::string const&>().find(kSiteHost) != std::string::npos);
        if (auto const id = info->find("targetId"); id != info->end() && id->is_string())
            ids.push_back(id->get<std::string>());
    }
    auto const ranked = desktop::ranked_chatgpt_target_ids(listing, kSiteHost);
    fuzz::check(std::ranges::is_permutation(ranked, ids));
    if (!ids.empty()) {
        auto const duplicates = desktop::duplicate_chatgpt_target_ids(listing, kSiteHost, ids.front());
        auto const kept = static_cast<size_t>(std::ranges::count(ids, ids.front()));
        fuzz::check(duplicates.size() == ids.size() - kept);
        fuzz::check(std::ranges::find(duplicates, ids.front()) == duplicates.end());
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    check_version_response(text);
    check_websocket_address(std::string(text.substr(0, text.find('\n'))));

    auto const parsed = core::json::parse_generic(text);
    if (!parsed)
        return 0;
    auto const value = parsed->to_nlohmann();
    check_evaluation(value);
    check_targets(value);
    return 0;
}
