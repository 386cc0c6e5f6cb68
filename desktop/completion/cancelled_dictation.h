// The status of a discarded dictation: the session back to idle (outside
// the transition table), the recording, insertion and refinement fields
// cleared, the cancel offer and the Escape flag off, and the message that
// nothing was kept. The latest result and the overlay action stay.
//
// Called with the Host lock held (by its holder, on the holder's thread);
// emits nothing.
#pragma once

#include "desktop/state/host.h"

namespace desktop {

inline constexpr char const* kDictationCancelledText = "已取消本次听写；音频、识别文字和整理结果均未保留。";
inline constexpr char const* kMicrophoneIdleText = "麦克风可用，当前未录音。";

void apply_cancelled_dictation_status(Host& host);

}
