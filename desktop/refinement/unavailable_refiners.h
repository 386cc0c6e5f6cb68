// A stand-in for the ChatGPT web page refiner, whose engine is not part of
// this build.
//
// It reports itself unavailable with the sentence the real refiner gives
// when no browser can be found, so the pipeline falls back to the cleaned
// text and the status says why. Nothing is started. Any thread.
#pragma once

#include "desktop/refinement/text_refiner.h"

#include <atomic>

namespace desktop {

inline constexpr char const* kChatGptBrowserNotFoundText = "未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。";

class UnavailableChatGptRefiner final : public TextRefiner {
public:
    TextRefinerProvider provider() const override { return TextRefinerProvider::ChatGptWeb; }
    RefinerAvailability availability() override;
    RefinerResultOr<RefinerResult> refine(RefinementRequest const& request) override;
    RefinerResultOr<RefinerSessionStatus> open_interactive() override;
    RefinerResultOr<RefinerSessionStatus> apply_chatgpt_profile(ChatGptModel model, ChatGptReasoningEffort effort) override;
    RefinerResultOr<void> logout_chatgpt() override;
    void set_chatgpt_browser_debug(bool enabled) override;

    // The visible-window choice last handed over.
    bool browser_debug() const { return m_browser_debug.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_browser_debug { false };
};

}
