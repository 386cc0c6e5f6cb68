/*
 * Hooks the view's "decide-policy" signal and sorts each decision by type, counting what it
 * refuses. The view is held as a plain pointer, so it must still exist when the destructor
 * disconnects the handler.
 */
#include "platform/linux/webkit_navigation_guard.h"

#include "core/exception_filter.h"
#include "platform/linux/asset_scheme_origin.h"

namespace platform {

WebKitNavigationGuard::WebKitNavigationGuard(WebKitWebView* view)
    : m_view(view)
{
    g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitNavigationGuard::on_decide_policy), this);
}

WebKitNavigationGuard::~WebKitNavigationGuard()
{
    g_signal_handlers_disconnect_by_data(m_view, this);
}

gboolean WebKitNavigationGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) noexcept
{
    // When the check itself fails, refusing is the safe answer.
    bool const handled = core::run_logged("a navigation decision", true, [&] {
        return static_cast<WebKitNavigationGuard*>(self)->decide(decision, type);
    });
    return handled;
}

bool WebKitNavigationGuard::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    // False leaves the decision to WebKit's default handler; true says it was already made here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return false; // WebKit's default handling
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        ++m_refused;
        webkit_policy_decision_ignore(decision);
        return true;
    }
    // Response decisions have returned above, so the cast holds for what remains.
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without a URI is refused like a foreign page.
    if (uri != nullptr && is_app_page_uri(uri))
        return false;
    ++m_refused;
    webkit_policy_decision_ignore(decision);
    return true;
}

}
