/*
 * Builds one sentence from the stored settings. The shortcut label and mode are worked out first
 * because every ending uses them; the provider then decides which refiner options are named.
 */
#include "desktop/commands/settings_summary.h"

#include "desktop/records/refiner_options.h"
#include "desktop/records/shortcut_text.h"

#include <fmt/format.h>

namespace desktop {

std::string settings_summary(Settings const& stored)
{
    auto const binding = shortcut_binding_label(stored.shortcutBinding);
    auto const mode = core::json::label(stored.shortcutMode);
    switch (stored.textRefinerProvider) {
    case TextRefinerProvider::CodexAppServer:
        // Three options are named here; the effort is shown as its `protocol_id`, unlike the label
        // used for ChatGPT below.
        return fmt::format("设置已保存。文字使用{}（{} / {} / {}），快捷键为 {}（{}）。", core::json::label(stored.textRefinerProvider),
            core::json::label(stored.codexModel), protocol_id(stored.codexReasoningEffort), core::json::label(stored.codexSpeed), binding, mode);
    case TextRefinerProvider::ChatGptWeb:
        return fmt::format("设置已保存。文字使用{}（{} / {}），快捷键为 {}（{}）。", core::json::label(stored.textRefinerProvider),
            core::json::label(stored.chatGptModel), core::json::label(stored.chatGptReasoningEffort), binding, mode);
    case TextRefinerProvider::LocalRules:
        // Leads to the short sentence without options.
        break;
    }
    return fmt::format("设置已保存。文字使用{}，快捷键为 {}（{}）。", core::json::label(stored.textRefinerProvider), binding, mode);
}

}
