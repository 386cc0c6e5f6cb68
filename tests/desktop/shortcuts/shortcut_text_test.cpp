/*
 * Checks the texts around a shortcut binding: whether it is accepted and with what error, the
 * short label shown for it, and the sentence that reports its registration. The globe key is a
 * word of its own in all of them, matched without regard to case, while other bindings are read as
 * modifiers plus a key.
 */
#include "desktop/records/shortcut_text.h"
#include "desktop/shortcuts/shortcut_binding.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(ValidateShortcutBinding, TheGlobeWordPassesAndAcceleratorsNeedAModifier)
{
    struct Case {
        char const* binding;
        std::optional<char const*> error;
    };
    // The globe word must match as a whole: with a trailing space it is read as an accelerator,
    // and its key name, quoted without the space, is unknown. Function keys need a modifier just
    // as Space does.
    for (auto const& c : std::initializer_list<Case> {
             { "Globe", std::nullopt },
             { "globe", std::nullopt },
             { "GLOBE", std::nullopt },
             { "CommandOrControl+Shift+Space", std::nullopt },
             { "Alt+KeyK", std::nullopt },
             { "Super+Digit1", std::nullopt },
             { "Space", "普通快捷键至少需要一个修饰键，例如 ⌘、⌥、⌃ 或 ⇧。" },
             { "F5", "普通快捷键至少需要一个修饰键，例如 ⌘、⌥、⌃ 或 ⇧。" },
             { "Globe ", "无法识别这个组合键：未知的键名“Globe”" },
             { "Shift+Wobble", "无法识别这个组合键：未知的键名“Wobble”" },
         }) {
        auto valid = validate_shortcut_binding(c.binding);
        if (c.error) {
            ASSERT_FALSE(valid) << c.binding;
            EXPECT_EQ(valid.error(), *c.error) << c.binding;
        } else {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a valid result.
            EXPECT_TRUE(valid) << c.binding << ": " << valid.error();
        }
    }
}

TEST(ShortcutBindingLabel, SignsInFixedOrderThenTheKeyWithoutItsPrefix)
{
    struct Case {
        char const* binding;
        char const* label;
    };
    // Signs come out as ⌘⌃⌥⇧ whatever order the binding uses. The Key and Digit prefixes are
    // dropped, other key names stay whole, and a binding that cannot be read is returned
    // unchanged.
    for (auto const& c : std::initializer_list<Case> {
             { "CommandOrControl+Shift+Space", "⌘⇧Space" },
             { "Shift+Alt+Control+Super+KeyK", "⌘⌃⌥⇧K" },
             { "Option+Digit7", "⌥7" },
             { "Control+F12", "⌃F12" },
             { "Command+ArrowUp", "⌘ArrowUp" },
             { "globe", "🌐" },
             { "Globe", "🌐" },
             { "Shift+Nope", "Shift+Nope" },
             { "", "" },
         }) {
        EXPECT_EQ(shortcut_binding_label(c.binding), c.label) << c.binding;
    }
}

TEST(ShortcutRegisteredMessage, TheGlobeSentenceOrTheLabelWithTheModeSentence)
{
    using core::ShortcutMode;
    // The mode picks the sentence after the colon. A globe binding also gets a closing sentence on
    // the macOS action it holds back.
    EXPECT_EQ(shortcut_registered_message("CommandOrControl+Shift+Space", ShortcutMode::Toggle), "⌘⇧Space 系统全局快捷键已启用：按一下开始说话，再按一下停止并识别。");
    EXPECT_EQ(shortcut_registered_message("Alt+KeyD", ShortcutMode::Hold), "⌥D 系统全局快捷键已启用：按住开始说话，松开后停止并识别。");
    EXPECT_EQ(shortcut_registered_message("GLOBE", ShortcutMode::Hold), "🌐 地球键已由 Zorvane 接管：按住开始说话，松开后停止并识别。Zorvane 运行时会阻止 macOS 同时执行切换输入法等单按操作。");
    EXPECT_EQ(shortcut_registered_message("Globe", ShortcutMode::Toggle), "🌐 地球键已由 Zorvane 接管：按一下开始说话，再按一下停止并识别。Zorvane 运行时会阻止 macOS 同时执行切换输入法等单按操作。");
}

}
}
