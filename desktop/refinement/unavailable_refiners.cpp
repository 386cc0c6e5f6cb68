/*
 * Refuses text and session calls at once with one fixed sentence. The debug flag is the only
 * state, and it changes none of these answers.
 */
#include "desktop/refinement/unavailable_refiners.h"

namespace desktop {

RefinerAvailability UnavailableChatGptRefiner::availability()
{
    // The pipeline asks this before `refine`, so its warning is this bare sentence, without the
    // wrapping an error gets.
    return { .message = kChatGptBrowserNotFoundText, .available = false };
}

RefinerResultOr<RefinerResult> UnavailableChatGptRefiner::refine(RefinementRequest const&)
{
    return std::unexpected(RefinerError::engine(kChatGptBrowserNotFoundText));
}

RefinerResultOr<RefinerSessionStatus> UnavailableChatGptRefiner::open_interactive()
{
    return std::unexpected(RefinerError::engine(kChatGptBrowserNotFoundText));
}

RefinerResultOr<RefinerSessionStatus> UnavailableChatGptRefiner::apply_chatgpt_profile(ChatGptModel, ChatGptReasoningEffort)
{
    return std::unexpected(RefinerError::engine(kChatGptBrowserNotFoundText));
}

RefinerResultOr<void> UnavailableChatGptRefiner::logout_chatgpt()
{
    return std::unexpected(RefinerError::startup(kChatGptBrowserNotFoundText));
}

void UnavailableChatGptRefiner::set_chatgpt_browser_debug(bool enabled)
{
    // Pairs with the acquire load in `browser_debug`, so the flag can cross threads without a
    // lock.
    m_browser_debug.store(enabled, std::memory_order_release);
}

}
