// The texts the status shows for a shortcut binding: its short label and
// the sentence saying it is active.
//
// Pure functions of their arguments; any thread.
#pragma once

#include "core/shortcut_coordinator.h"

#include <string>
#include <string_view>

namespace desktop {

// Exactly the word "globe" in any ASCII letter case.
bool is_globe_binding(std::string_view binding);

// "🌐" for the Globe key; the modifier signs ⌘ ⌃ ⌥ ⇧ and the key's name for
// an accelerator ("⌘⇧Space"); a text that does not parse, unchanged.
std::string shortcut_binding_label(std::string_view binding);

// "按住开始说话，松开后停止并识别" or "按一下开始说话，再按一下停止并识别".
std::string_view shortcut_mode_sentence(core::ShortcutMode mode);

std::string shortcut_registered_message(std::string_view binding, core::ShortcutMode mode);

}
