/*
 * Turns the way a recording was started into a fixed status sentence, and later builds its
 * replacement from that start and up to two failure texts. The fixed sentences are views of string
 * literals, so they stay valid for the whole program.
 */
#include "desktop/dictation/recording_messages.h"

#include <fmt/format.h>

namespace desktop {

RecordingStart recording_start(bool from_shortcut, core::ShortcutMode mode)
{
    // The mode matters only for a shortcut start; with the button it is ignored.
    if (!from_shortcut)
        return RecordingStart::Button;
    return mode == core::ShortcutMode::Hold ? RecordingStart::ShortcutHold : RecordingStart::ShortcutToggle;
}

std::string_view first_recording_message(RecordingStart start)
{
    switch (start) {
    case RecordingStart::ShortcutToggle:
        return "正在听… 再按一次快捷键后将识别并尝试粘贴；按 Esc 可取消。";
    case RecordingStart::ShortcutHold:
        return "正在听… 松开快捷键后将识别并尝试粘贴；按 Esc 可取消。";
    case RecordingStart::Button:
        break;
    }
    return "正在听… 点击停止后将进行整句识别；按 Esc 可取消。";
}

namespace {

std::string_view live_recording_message(RecordingStart start)
{
    switch (start) {
    case RecordingStart::ShortcutToggle:
        return "正在听并实时识别… 再按一次快捷键后补齐尾音并尝试粘贴；按 Esc 可取消。";
    case RecordingStart::ShortcutHold:
        return "正在听并实时识别… 松开快捷键后补齐尾音并尝试粘贴；按 Esc 可取消。";
    case RecordingStart::Button:
        break;
    }
    return "正在听并实时识别… 点击停止后只需补齐最后尾音；按 Esc 可取消。";
}

}

std::string settled_recording_message(RecordingStart start, std::optional<std::string> const& live_failure, std::optional<std::string> const& escape_failure)
{
    // A live failure replaces the whole sentence, so the start no longer shows: failure "A" with
    // Escape failure "B" gives the fallback sentence around A, a space, then B and the button
    // hint.
    auto message = live_failure ? fmt::format("正在听… {}；停止后会自动整段回退；按 Esc 可取消。", *live_failure) : std::string(live_recording_message(start));
    if (escape_failure)
        message += fmt::format(" {}；仍可点击“取消本次”。", *escape_failure);
    return message;
}

}
