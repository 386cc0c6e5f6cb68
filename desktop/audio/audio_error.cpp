/*
 * Turns an audio failure into the text shown to the user: `text` visits the stored variant, and
 * the overload for the held alternative formats it.
 */
#include "desktop/audio/audio_error.h"

#include <fmt/core.h>

namespace desktop {

namespace {

// Every alternative needs an overload here, or std::visit does not compile.
struct DisplayText {
    std::string operator()(AudioError::Config const& error) const { return fmt::format("音频配置错误：{}", error.text); }
    std::string operator()(AudioError::Permission const& error) const { return fmt::format("麦克风权限不可用：{}", error.text); }
    std::string operator()(AudioError::Device const& error) const { return fmt::format("麦克风设备不可用：{}", error.text); }
    std::string operator()(AudioError::File const& error) const { return fmt::format("录音文件错误：{}", error.text); }
    std::string operator()(AudioError::Empty const&) const { return "没有录到声音，请按住快捷键更久一点。"; }
    std::string operator()(AudioError::TooShort const& error) const
    {
        // The seconds are rounded, not cut off: 0.256 is shown as 0.26.
        return fmt::format("录音只有 {:.2f} 秒，太短了，请按住快捷键更久一点。", error.seconds);
    }
    std::string operator()(AudioError::Stream const& error) const { return fmt::format("录音过程中出现问题：{}", error.text); }
};

}

std::string AudioError::text() const
{
    return std::visit(DisplayText {}, m_variant);
}

}
