// WebKitNavigationGuard: keeps a web view on the app's own pages.
//
// Every navigation to a page outside zorvane://localhost is refused: links,
// scripts setting `location`, form posts, and the navigation WebKit starts
// when a file is dropped on the page (a file:// address). Requests for new
// windows are refused too. Main thread only; disconnects itself by `this`.
#pragma once

#include <cstddef>
#include <webkit2/webkit2.h>

namespace platform {

class WebKitNavigationGuard {
public:
    explicit WebKitNavigationGuard(WebKitWebView* view);
    ~WebKitNavigationGuard();

    WebKitNavigationGuard(WebKitNavigationGuard const&) = delete;
    WebKitNavigationGuard& operator=(WebKitNavigationGuard const&) = delete;

    std::size_t refused_count() const { return m_refused; }

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) noexcept;
    bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

    WebKitWebView* m_view;
    std::size_t m_refused { 0 };
};

}
