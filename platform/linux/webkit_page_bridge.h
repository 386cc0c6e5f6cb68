// WebKitPageBridge: the command channel between one window's page and the
// shell.
//
// Owns the window's WebKit user content manager: it injects the window's
// label, a bridge token and the page bridge script at document start,
// before any page script, into the main frame only, and receives the
// page's calls through the script message handler "zorvane". The token is
// random, made once per window and run, and known only to the bridge
// script of the main frame (no page script can read it, no other frame
// gets it), so a message without it did not come from that script: it is
// refused, like a call from a page outside the app's own origin or one the
// access table does not grant to this window. The token never leaves the
// two scripts and the comparison here (it is in no reply and no log). The two
// event commands (listen, unlisten) are answered here; every other call goes
// to the command thread as an Invocation whose Reply settles the page's
// promise from any thread (the answer is posted to the main thread).
// Listeners are forgotten when a new document commits. Each accepted
// command is reported to the page's observer (the window's watchdog).
//
// Belongs to the main thread (asserted in debug builds); the signal
// handlers it connects are disconnected by `this` before it goes away.
#pragma once

#include "platform/command_channel.h"
#include "platform/command_channel_access.h"
#include "platform/linux/gtk_main_thread.h"
#include "platform/linux/gtk_object.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <webkit2/webkit2.h>

namespace platform {

class WebKitPageBridge {
public:
    using Submit = std::function<void(Invocation)>;

    WebKitPageBridge(std::string label, std::shared_ptr<GtkMainThread> main_thread, CommandAccess const& access, Submit submit);
    ~WebKitPageBridge();

    WebKitPageBridge(WebKitPageBridge const&) = delete;
    WebKitPageBridge& operator=(WebKitPageBridge const&) = delete;

    WebKitUserContentManager* content_manager() const { return m_manager.get(); }

    // The web view that shows this window's page; called once, before the
    // first load.
    void attach(WebKitWebView* view);
    void detach();

    // Hands `event` to the page's listeners; false when the page has none
    // for it (nothing is sent then).
    bool deliver(std::string_view event, std::string const& payload_json);
    bool is_listening(std::string_view event) const;

    // Runs for every command the page's own script sends (token and access
    // checked), before the command is answered or handed on: it says the
    // page's script runs.
    void on_page_command(std::function<void()> observer) { m_on_page_command = std::move(observer); }

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) noexcept;
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept;

    void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
    Reply make_reply(std::string command, JSCValue* value, WebKitScriptMessageReply* reply);
    void handle_listen(std::string_view command, nlohmann::json const& args, Reply reply);

    std::string m_label;
    // Empty when no random bytes could be had: then every call is refused.
    std::string m_token;
    std::shared_ptr<GtkMainThread> m_main_thread;
    CommandAccess const& m_access;
    Submit m_submit;
    std::function<void()> m_on_page_command;
    GObjectPtr<WebKitUserContentManager> m_manager;
    WebKitWebView* m_view { nullptr };
    std::map<std::string, std::set<std::int64_t>, std::less<>> m_listeners;
};

}
