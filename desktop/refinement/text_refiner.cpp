/*
 * Lets a caller use any refiner without asking its provider first: the session operations answer
 * `NotFound` with a sentence for the user, while the debug switch, cancel and shutdown do nothing
 * unless overridden.
 */
#include "desktop/refinement/text_refiner.h"

namespace desktop {

Result<RefinerSessionStatus, RefinerError> TextRefiner::open_interactive()
{
    return std::unexpected(RefinerError::not_found(kNoInteractiveLoginText));
}

Result<RefinerSessionStatus, RefinerError> TextRefiner::apply_chatgpt_profile(ChatGptModel, ChatGptReasoningEffort)
{
    return std::unexpected(RefinerError::not_found(kNoChatGptProfileText));
}

Result<ChatGptLogout, RefinerError> TextRefiner::logout_chatgpt()
{
    return std::unexpected(RefinerError::not_found(kNoChatGptLogoutText));
}

void TextRefiner::set_chatgpt_browser_debug(bool)
{
}

void TextRefiner::cancel_active()
{
}

void TextRefiner::shutdown()
{
}

}
