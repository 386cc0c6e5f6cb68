// The floor: a bare GTK + WebKitGTK program that shows one page from a
// custom scheme and hears from its script, with nothing of the shell in
// between. Prints what bench_probe measures at the first message and the
// mean time of 200 message round trips, one after the other, then quits.
#include "bench_probe.h"

#include <cstring>
#include <gtk/gtk.h>
#include <string_view>
#include <webkit2/webkit2.h>

namespace {

constexpr std::string_view kPage = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>bench</title>
<link rel="stylesheet" href="/assets/index-bench.css">
<script src="/assets/index-bench.js"></script></head><body><p>bench</p></body></html>)";

constexpr std::string_view kStyle = "body { margin: 0; font: 14px sans-serif; }";

// Each post gives a promise that settles with the reply from on_message. The timer starts only
// after the first reply, which keeps the memory measurement out of the mean. The pings run
// strictly one after another: 50 ms for the loop would be reported as 0.25 ms.
constexpr std::string_view kScript = R"(
const post = (message) => window.webkit.messageHandlers.bench.postMessage(message);
post({ kind: "first_message" }).then(async () => {
  const start = performance.now();
  for (let i = 0; i < 200; i += 1) await post({ kind: "ping", i });
  await post({ kind: "round_trips", mean_ms: (performance.now() - start) / 200 });
});)";

void serve(WebKitURISchemeRequest* request, gpointer) noexcept
{
    std::string_view const path = webkit_uri_scheme_request_get_path(request);
    // Paths other than the two assets, /index.html among them, get the page itself.
    auto [body, type] = path == "/assets/index-bench.js" ? std::pair(kScript, "text/javascript")
        : path == "/assets/index-bench.css"              ? std::pair(kStyle, "text/css")
                                                         : std::pair(kPage, "text/html");
    // The stream reads the bytes in place and has no function to free them, which works because
    // the three bodies are constants that live as long as the program.
    GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), gssize(body.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(body.size()));
    webkit_uri_scheme_response_set_content_type(response, type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) noexcept
{
    JSCValue* kind_value = jsc_value_object_get_property(value, "kind");
    char* kind = jsc_value_to_string(kind_value);
    if (std::strcmp(kind, "first_message") == 0) {
        // Runs before the answer is sent, so the page stays waiting until the line is printed.
        bench::print_first_message();
    } else if (std::strcmp(kind, "round_trips") == 0) {
        JSCValue* mean = jsc_value_object_get_property(value, "mean_ms");
        bench::print_round_trip(jsc_value_to_double(mean));
        g_object_unref(mean);
        // Only asks the main loop to end; the rest of this handler still runs, so the last message
        // is answered too.
        gtk_main_quit();
    }
    // A ping needs nothing but this answer, as the page's loop can't go on without it.
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "ok");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_free(kind);
    g_object_unref(kind_value);
    return TRUE;
}

}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
    // The detail after "::" has to equal the handler name registered above, which is also the name
    // the script uses under messageHandlers.
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
    // Both properties can be set only at construction, so the view is created with them here.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 900);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    // Comes last, so that the scheme, the message handler and its signal are in place before the
    // page asks for anything.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
    gtk_main();
    return 0;
}
