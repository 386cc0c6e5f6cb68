// TextRefiner: the interface every refiner implements.
//
// Refiners are owned by the pipeline and called from several threads at
// once (commands, the dictation step, the cancel path), so each guards its
// own mutable state. A refiner must never take the Host lock: the
// dictation step calls `refine` while holding it. Every operation after
// `refine` has a default for the refiners that do not offer it.
#pragma once

#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/refiner_error.h"

#include <expected>

namespace desktop {

inline constexpr char const* kNoInteractiveLoginText = "当前文字整理引擎没有交互式登录入口。";
inline constexpr char const* kNoChatGptProfileText = "当前文字整理引擎不支持 ChatGPT 配置。";
inline constexpr char const* kNoChatGptLogoutText = "当前文字整理引擎不支持 ChatGPT 退出登录。";

class TextRefiner {
public:
    virtual ~TextRefiner() = default;

    virtual TextRefinerProvider provider() const = 0;
    virtual RefinerAvailability availability() = 0;
    virtual Result<RefinerResult, RefinerError> refine(RefinementRequest const& request) = 0;

    virtual Result<RefinerSessionStatus, RefinerError> open_interactive();
    virtual Result<RefinerSessionStatus, RefinerError> apply_chatgpt_profile(ChatGptModel model, ChatGptReasoningEffort effort);
    virtual Result<ChatGptLogout, RefinerError> logout_chatgpt();
    virtual void set_chatgpt_browser_debug(bool enabled);
    // Called from the cancel thread while `refine` may be running.
    virtual void cancel_active();
    virtual void shutdown();
};

}
