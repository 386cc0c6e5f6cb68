/*
 * Maps a refiner message to an overlay action by searching it for fixed Chinese phrases. The match
 * depends on exact wording, so a message that is reworded elsewhere needs its phrase changed here
 * too.
 */
#include "desktop/records/overlay_action.h"

#include <array>
#include <span>

namespace desktop {

namespace {

bool contains_any(std::string_view text, std::span<std::string_view const> needles)
{
    for (auto needle : needles) {
        if (text.find(needle) != std::string_view::npos)
            return true;
    }
    return false;
}

constexpr std::array<std::string_view, 3> kBrowserMissing { "未找到 Chrome", "未找到 Google Chrome", "没有可用浏览器" };
constexpr std::array<std::string_view, 3> kLoginMissing { "尚未登录", "完成登录", "没有找到 ChatGPT 输入框" };

}

std::optional<OverlayAction> overlay_action_for_chatgpt_message(std::string_view message)
{
    // A text with "未找到 Chrome" and "尚未登录" matches both lists and returns BrowserRequired, because
    // this test runs first.
    if (contains_any(message, kBrowserMissing))
        return OverlayAction::BrowserRequired;
    if (contains_any(message, kLoginMissing))
        return OverlayAction::ChatGptLogin;
    return std::nullopt;
}

}
