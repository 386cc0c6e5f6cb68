/*
 * Turns raw transfer error text into a sentence for the user by trying a short rule table from top
 * to bottom; the first hit wins, so "Connection timed out" is reported as a timeout.
 */
#include "desktop/model_download/download_error.h"

#include "core/text.h"

#include <array>
#include <fmt/format.h>

namespace desktop {

namespace {

struct ErrorRule {
    std::array<std::string_view, 2> words;
    std::string_view sentence;
};

// A rule with one word repeats it: a slot left out would be an empty view, which find reports in
// every text.
constexpr std::array<ErrorRule, 4> kRules { {
    { { "rate limit", "429" }, "下载服务暂时繁忙，请稍后重试。" },
    { { "timed out", "timeout" }, "模型下载超时；请检查网络后继续下载。" },
    { { "space", "space" }, "磁盘空间不足；请至少留出 3 GB 可用空间。" },
    { { "connect", "dns" }, "无法连接模型下载服务，请检查网络后重试。" },
} };

}

std::string format_download_error(std::string_view text)
{
    auto const lowered = core::to_lowercase(text);
    for (auto const& rule : kRules) {
        for (auto word : rule.words) {
            if (lowered.find(word) != std::string::npos)
                return std::string(rule.sentence);
        }
    }
    return fmt::format("模型下载没有完成：{}", text);
}

}
