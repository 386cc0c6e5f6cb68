#include "platform/linux/webkit_page_watchdog.h"

#include "core/exception_filter.h"
#include "platform/linux/asset_scheme_origin.h"

#include <cassert>
#include <cstdio>
#include <fmt/format.h>
#include <utility>

namespace platform {

namespace {

void log_line(std::string const& line)
{
    std::fputs(fmt::format("zorvane: {}\n", line).c_str(), stderr);
}

bool is_cancellation(GError const* error)
{
    // A load that another load replaced (ours, after a remedy) reports
    // itself cancelled; that is no trouble of the page.
    return error != nullptr
        && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
            || g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE));
}

// What a check asks the page: any script answers, as long as its process runs.
constexpr char kCheckScript[] = "0";

struct PendingCheck {
    std::weak_ptr<WebKitPageWatchdog*> token;
    std::uint64_t number;
};

}

WebKitPageWatchdog::WebKitPageWatchdog(std::string label, WebKitWebView* view, std::string page_uri, std::shared_ptr<GtkMainThread> main_thread)
    : m_label(std::move(label))
    , m_view(view)
    , m_page_uri(std::move(page_uri))
    , m_main_thread(std::move(main_thread))
    , m_token(std::make_shared<WebKitPageWatchdog*>(this))
{
    assert(m_main_thread->is_main_thread());
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&WebKitPageWatchdog::on_load_changed), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(&WebKitPageWatchdog::on_load_failed), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&WebKitPageWatchdog::on_web_process_terminated), this);
}

WebKitPageWatchdog::~WebKitPageWatchdog()
{
    assert(m_main_thread->is_main_thread());
    g_signal_handlers_disconnect_by_data(m_view, this);
}

template<typename Check>
void WebKitPageWatchdog::start_timer(std::chrono::milliseconds delay, Check check)
{
    auto const generation = ++m_timer_generation;
    m_main_thread->post_delayed(delay, [token = std::weak_ptr(m_token), generation, check = std::move(check)] {
        auto alive = token.lock();
        if (!alive || (*alive)->m_timer_generation != generation)
            return;
        core::run_logged("a page watchdog's timer", [&] { check(**alive); });
    });
}

void WebKitPageWatchdog::load()
{
    assert(m_main_thread->is_main_thread());
    m_ending = false;
    loading_started();
    webkit_web_view_load_uri(m_view, m_page_uri.c_str());
}

void WebKitPageWatchdog::loading_started()
{
    m_stage = Stage::Loading;
    m_check_pending = 0;
    start_timer(PageRecovery::kDocumentTime, [](WebKitPageWatchdog& self) {
        if (self.m_stage == Stage::Loading)
            self.meet(PageTrouble::NoDocument, fmt::format("within {} s of its load", PageRecovery::kDocumentTime.count()));
    });
}

void WebKitPageWatchdog::document_arrived()
{
    m_stage = Stage::Committed;
    auto const within = m_recovery.ready_time();
    start_timer(within, [within](WebKitPageWatchdog& self) {
        if (self.m_stage == Stage::Committed)
            self.meet(PageTrouble::NotReady, fmt::format("within {} s of its document", within.count()));
    });
}

void WebKitPageWatchdog::page_sent_command()
{
    assert(m_main_thread->is_main_thread());
    // Only the document of the current load counts: a command that the
    // page being replaced sent meanwhile says nothing about the new one.
    if (m_stage != Stage::Committed)
        return;
    m_stage = Stage::Ready;
    m_recovery.page_ready();
    m_unanswered = 0;
    m_check_pending = 0;
    start_timer(kCheckInterval, [](WebKitPageWatchdog& self) { self.check_page(); });
}

void WebKitPageWatchdog::check_page()
{
    if (m_stage != Stage::Ready)
        return;
    if (m_check_pending != 0) {
        if (++m_unanswered >= kUnansweredChecks) {
            meet(PageTrouble::StoppedAnswering,
                fmt::format("a check went unanswered for {} checks {} s apart", kUnansweredChecks, kCheckInterval.count()));
            return;
        }
    } else {
        m_check_pending = ++m_checks_sent;
        auto* pending = new PendingCheck { m_token, m_check_pending };
        // WebKit answers every evaluation, with an error when the page or
        // its process went away, so the pending record is always freed.
        webkit_web_view_evaluate_javascript(m_view, kCheckScript, -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<PendingCheck> check(static_cast<PendingCheck*>(data));
                core::run_logged("a page check's answer", [&] {
                    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                    if (value != nullptr)
                        g_object_unref(value);
                    auto alive = check->token.lock();
                    if (alive && (*alive)->m_check_pending == check->number) {
                        (*alive)->m_check_pending = 0;
                        (*alive)->m_unanswered = 0;
                    }
                });
            },
            pending);
    }
    start_timer(kCheckInterval, [](WebKitPageWatchdog& self) { self.check_page(); });
}

void WebKitPageWatchdog::meet(PageTrouble trouble, std::string const& detail)
{
    auto const reason = page_trouble_text(trouble, detail);
    switch (m_recovery.remedy_for(trouble)) {
    case PageRemedy::Reload:
        log_line(fmt::format("the page of window \"{}\" is loaded again ({} of {}): {}", m_label, m_recovery.attempts(),
            PageRecovery::kReloadsInARow, reason));
        load_soon();
        return;
    case PageRemedy::EndWebProcess:
        log_line(fmt::format("the web process of window \"{}\" is ended and its pages loaded again ({} of {}): {}", m_label,
            m_recovery.attempts(), PageRecovery::kReloadsInARow, reason));
        stop_timer();
        m_stage = Stage::Gone;
        m_ending = true;
        // WebKit reports the end to every view of the process, this one
        // included, and each view loads its page again from there. A
        // process that was already gone reports nothing: then the page is
        // loaded here after a while.
        webkit_web_view_terminate_web_process(m_view);
        if (m_ending) {
            start_timer(kEndReportTime, [](WebKitPageWatchdog& self) {
                if (std::exchange(self.m_ending, false))
                    self.load();
            });
        }
        return;
    case PageRemedy::LeaveAsItIs:
        log_line(fmt::format("the page of window \"{}\" is left as it is after {} attempts in a row: {}; it is loaded again when the window "
                             "is asked for",
            m_label, PageRecovery::kReloadsInARow, reason));
        stop_timer();
        m_stage = Stage::Left;
        return;
    }
}

void WebKitPageWatchdog::load_soon()
{
    // From the loop rather than inside the WebKit signal that reported the
    // trouble.
    stop_timer();
    m_stage = Stage::Gone;
    start_timer(std::chrono::milliseconds(0), [](WebKitPageWatchdog& self) { self.load(); });
}

void WebKitPageWatchdog::restore()
{
    assert(m_main_thread->is_main_thread());
    if (!m_recovery.restore())
        return;
    log_line(fmt::format("the page of window \"{}\" is loaded again: the window was asked for", m_label));
    load();
}

bool WebKitPageWatchdog::load_failed(std::string_view uri, GError const* error)
{
    if (is_cancellation(error) || !is_app_page_uri(uri) || m_stage == Stage::Left || m_stage == Stage::Gone)
        return false;
    meet(PageTrouble::LoadFailed, error != nullptr ? error->message : "no reason given");
    // Handled: WebKit's own error page would replace the app's page.
    return true;
}

void WebKitPageWatchdog::web_process_terminated(WebKitWebProcessTerminationReason reason)
{
    if (std::exchange(m_ending, false)) {
        load_soon();
        return;
    }
    // A page left as it is stays so; one whose load is already coming
    // (its load failed as the process went) needs no second one.
    if (m_stage == Stage::Left || m_stage == Stage::Gone)
        return;
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        meet(PageTrouble::WebProcessCrashed);
        return;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        meet(PageTrouble::WebProcessOutOfMemory);
        return;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        meet(PageTrouble::WebProcessEnded);
        return;
    }
    meet(PageTrouble::WebProcessCrashed);
}

void WebKitPageWatchdog::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept
{
    core::run_logged("a page watchdog", [&] {
        auto& watchdog = *static_cast<WebKitPageWatchdog*>(self);
        if (watchdog.m_stage == Stage::Left)
            return;
        if (event == WEBKIT_LOAD_STARTED && watchdog.m_stage != Stage::Loading)
            watchdog.loading_started(); // a load the page started itself
        else if (event == WEBKIT_LOAD_COMMITTED)
            watchdog.document_arrived();
    });
}

gboolean WebKitPageWatchdog::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) noexcept
{
    return core::run_logged("a page watchdog", false, [&] {
        return static_cast<WebKitPageWatchdog*>(self)->load_failed(uri != nullptr ? uri : "", error);
    }) ? TRUE : FALSE;
}

void WebKitPageWatchdog::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) noexcept
{
    core::run_logged("a page watchdog", [&] { static_cast<WebKitPageWatchdog*>(self)->web_process_terminated(reason); });
}

}
