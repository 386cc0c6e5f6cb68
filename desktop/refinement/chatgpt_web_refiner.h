// ChatGptWebRefiner: the refiner of "chatGptWeb", which refines the
// cleaned transcript in the ChatGPT web page of a controlled
// Chromium-family browser, driven over the DevTools protocol.
//
// It owns the `ChatGptBridge` behind its own lock, so one ChatGPT
// operation runs at a time: a refinement, the login window, the profile
// command, the logout, the debug switch or the shutdown. Each opens its
// own DevTools connection and drops it when it ends; the browser outlives
// them (headless or minimised) for the next one. A refinement strings the
// bridge's steps together under one deadline, the configured time-out:
// connect or launch, attach the page, choose the conversation, wait for
// the composer, apply the composer profile before the first message,
// minimise the window, run the turn with its one retry, check the answer.
//
// Threads: every operation runs on its caller's thread and starts none.
// `refine` is called by the completion step, which holds the Host lock
// (nothing here takes it), or by the bridge test command. `cancel_active`
// runs on the cancel thread without the bridge lock: it reads only the
// atomic `active` flag and the port, and closes the browser over a second
// connection, so the refinement fails on its own connection or at its next
// cancel check. Only a browser the program launched, or one that runs with
// its login profiles, is ever closed by a cancel or a logout.
#pragma once

#include "core/guarded.h"
#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/insertion/insertion_services.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/text_refiner.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace desktop {

inline constexpr char const* kChatGptBrowserNotFoundText = "未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。";
inline constexpr char const* kChatGptBridgeLockBrokenText = "ChatGPT 对话桥接状态锁已损坏。";
inline constexpr char const* kChatGptLoggedInText = "ChatGPT 已登录并找到对话输入框，可以用于文字整理。";
inline constexpr char const* kChatGptLoginWindowOpenText = "ChatGPT 专用窗口已打开；请完成登录，然后回到 Zorvane 再检查一次。";

class ChatGptWebRefiner final : public TextRefiner {
public:
    // `focus` gives the frontmost application, which is brought back after
    // the browser came forward; an empty workspace skips that.
    ChatGptWebRefiner(ChatGptBridgeConfig config, std::string model_label, std::string effort_label, InsertionServices focus = {});

    TextRefinerProvider provider() const override { return TextRefinerProvider::ChatGptWeb; }
    // Looks for a browser; starts and contacts none.
    RefinerAvailability availability() override;
    Result<RefinerResult, RefinerError> refine(RefinementRequest const& request) override;
    // The visible login window, with a 12-second deadline.
    Result<RefinerSessionStatus, RefinerError> open_interactive() override;
    Result<RefinerSessionStatus, RefinerError> apply_chatgpt_profile(ChatGptModel model, ChatGptReasoningEffort effort) override;
    // Closes our browser and removes the login profiles.
    Result<ChatGptLogout, RefinerError> logout_chatgpt() override;
    void set_chatgpt_browser_debug(bool enabled) override;
    void cancel_active() override;
    void shutdown() override;

    // The DevTools port and the chat site's host, fixed at construction;
    // the login monitor watches the browser there.
    std::uint16_t port() const { return m_port; }
    std::string const& site_host() const { return m_site_host; }

    bool is_active_for_testing() const { return m_active.load(std::memory_order_acquire); }
    core::Guarded<ChatGptBridge>& bridge_for_testing() { return m_bridge; }

private:
    Result<std::string, RefinerError> refine_locked(ChatGptBridge& bridge, RefinementRequest const& request);
    Result<RefinerSessionStatus> open_interactive_locked(ChatGptBridge& bridge);
    Result<ChatGptLogout, RefinerError> logout_locked(ChatGptBridge& bridge);

    // Copied from the configuration before it moves into the bridge, so
    // that the cancel path reads them without the lock.
    std::uint16_t const m_port;
    std::string const m_site_host;
    // The profiles a browser of ours runs with.
    std::vector<std::filesystem::path> const m_own_profiles;
    InsertionServices const m_focus;
    core::Guarded<ChatGptBridge> m_bridge;
    std::atomic<bool> m_active { false };
};

}
