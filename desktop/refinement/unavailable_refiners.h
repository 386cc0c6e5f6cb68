// Stand-ins for the ChatGPT web page and Codex app-server refiners, whose
// engines are not part of this build.
//
// Each reports itself unavailable with the sentence its real refiner gives
// when its browser or executable cannot be found, so the pipeline falls
// back to the cleaned text and the status says why. Nothing is started.
// Any thread.
#pragma once

#include "desktop/refinement/text_refiner.h"

#include <atomic>
#include <string>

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

class UnavailableCodexRefiner final : public TextRefiner {
public:
    // The app-server program as the configuration names it.
    explicit UnavailableCodexRefiner(std::string program);

    TextRefinerProvider provider() const override { return TextRefinerProvider::CodexAppServer; }
    RefinerAvailability availability() override;
    RefinerResultOr<RefinerResult> refine(RefinementRequest const& request) override;

    std::string const& program() const { return m_program; }

private:
    std::string m_program;
};

}
