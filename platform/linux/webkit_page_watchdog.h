// WebKitPageWatchdog: keeps one window's page up.
//
// Loads the window's page and follows it: a load whose document does not
// arrive in time, a document whose script sends no command in time (the
// page's first command is what says its script runs), a load that fails,
// a web process that ends, and a ready page that leaves a check unanswered
// (a stopped web process) each get the remedy PageRecovery chooses: the
// page is loaded again, or its web process is ended first (WebKit then
// reports every page of that process gone, and each is loaded again), or,
// once the row of attempts is used up, it is left until the window is asked
// for again (`restore`). Every remedy is logged on standard error with the
// window's label and the reason.
//
// The checks of a ready page are a script evaluation every few seconds;
// a page that has left one unanswered for several of them in a row has
// stopped. Counting the checks rather than reading a clock means a main
// thread that was itself held up (no check ran meanwhile) never makes a
// page look stopped.
//
// Belongs to the main thread (asserted in debug builds). Its signal
// handlers are disconnected by `this` when it goes away, and its timers
// and checks find it gone through a weak token.
#pragma once

#include "platform/linux/gtk_main_thread.h"
#include "platform/linux/page_recovery.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <webkit2/webkit2.h>

namespace platform {

class WebKitPageWatchdog {
public:
    static constexpr std::chrono::seconds kCheckInterval { 5 };
    static constexpr int kUnansweredChecks = 4;
    // How long an ended web process has to report its end.
    static constexpr std::chrono::seconds kEndReportTime { 5 };

    WebKitPageWatchdog(std::string label, WebKitWebView* view, std::string page_uri, std::shared_ptr<GtkMainThread> main_thread);
    ~WebKitPageWatchdog();

    WebKitPageWatchdog(WebKitPageWatchdog const&) = delete;
    WebKitPageWatchdog& operator=(WebKitPageWatchdog const&) = delete;

    // Starts a load of the page.
    void load();
    // The page's bridge received a command from the page's script.
    void page_sent_command();
    // The user asked for the window: a page that was given up is loaded
    // again, with a new row of attempts.
    void restore();

private:
    enum class Stage {
        Loading, // waiting for the document
        Committed, // waiting for the script's first command
        Ready,
        Gone, // the web process ended; a load follows
        Left, // given up, until `restore`
    };

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept;
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) noexcept;
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) noexcept;

    void loading_started();
    void document_arrived();
    bool load_failed(std::string_view uri, GError const* error);
    void web_process_terminated(WebKitWebProcessTerminationReason reason);
    void meet(PageTrouble trouble, std::string const& detail = {});
    void load_soon();

    // Runs `check` after `delay` unless another timer was started since.
    template<typename Check>
    void start_timer(std::chrono::milliseconds delay, Check check);
    void stop_timer() { ++m_timer_generation; }
    void check_page();

    std::string m_label;
    WebKitWebView* m_view;
    std::string m_page_uri;
    std::shared_ptr<GtkMainThread> m_main_thread;
    std::shared_ptr<WebKitPageWatchdog*> m_token;
    PageRecovery m_recovery;
    Stage m_stage { Stage::Loading };
    std::uint64_t m_timer_generation { 0 };
    // The check in flight (0: none) and how many checks found it still so.
    std::uint64_t m_check_pending { 0 };
    std::uint64_t m_checks_sent { 0 };
    int m_unanswered { 0 };
    // This page had its web process ended: the end it reports is expected.
    bool m_ending { false };
};

}
