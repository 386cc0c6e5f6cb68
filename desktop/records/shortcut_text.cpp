/*
 * Builds the user-facing texts for a shortcut binding and its mode. The Globe key is recognised by
 * name before anything is parsed, and other bindings go through the platform's accelerator parser
 * for their label. The registered message combines that label with the mode sentence.
 */
#include "desktop/records/shortcut_text.h"

#include "core/text.h"
#include "platform/accelerator.h"

#include <fmt/format.h>

namespace desktop {

bool is_globe_binding(std::string_view binding)
{
    return core::equals_ignoring_ascii_case(binding, "globe");
}

std::string shortcut_binding_label(std::string_view binding)
{
    if (is_globe_binding(binding))
        return "🌐";
    auto accelerator = platform::parse_accelerator(binding);
    if (!accelerator)
        return std::string(binding);
    return platform::accelerator_label(*accelerator);
}

std::string_view shortcut_mode_sentence(core::ShortcutMode mode)
{
    // Any mode other than Hold gets the press-once, press-again sentence.
    if (mode == core::ShortcutMode::Hold)
        return "按住开始说话，松开后停止并识别";
    return "按一下开始说话，再按一下停止并识别";
}

std::string shortcut_registered_message(std::string_view binding, core::ShortcutMode mode)
{
    // The Globe key has its own text because it also tells the user about the suppressed macOS
    // action.
    if (is_globe_binding(binding))
        return fmt::format("🌐 地球键已由 Zorvane 接管：{}。Zorvane 运行时会阻止 macOS 同时执行切换输入法等单按操作。", shortcut_mode_sentence(mode));
    return fmt::format("{} 系统全局快捷键已启用：{}。", shortcut_binding_label(binding), shortcut_mode_sentence(mode));
}

}
