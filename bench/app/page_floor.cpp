// The drawing floor: a bare GTK + WebKitGTK program that shows the built
// frontend page (the same stylesheet, script and main window; without
// --tabs its preview, with no bridge, filled with the preview's texts) in
// a window of the main window's size and title, with nothing of the shell
// in between.
// app_drawing watches it as it watches the real binary; with --tabs it
// clicks through the six tabs itself once loaded, prints what each switch
// cost (tab_switches.h; ZORVANE_TABS_PAINT as for app_tabs) and quits.
// With --tabs the page also gets the application's page bridge, answered
// by floor_bridge.h: the calls the tabs make when shown get the application's
// answers over the same data file (tab_data.h), every other call is refused
// as the preview refuses it.
//
// Usage: page_floor [--tabs] <frontend dist directory> [never|default]
// The last argument is WebKit's hardware-acceleration policy: "never"
// draws on the CPU, "default" (or nothing) leaves WebKit's own choice.
#include "bench/app/floor_bridge.h"
#include "bench/app/tab_data.h"
#include "bench/app/tab_switches.h"
#include "desktop/startup/compose_app_state.h"
#include "desktop/config/launch_environment.h"
#include "desktop/commands/invoke_handler.h"
#include "platform/linux/asset_scheme_origin.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/webkit_page_bridge.h"
#include "support/in_process_app.h"
#include "support/scratch_home.h"

#include <cstring>
#include <fstream>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <webkit2/webkit2.h>

namespace {

std::string g_root;
WebKitWebView* g_view = nullptr;
std::thread g_driver;

std::string content_type(std::string const& path)
{
    if (path.ends_with(".js"))
        return "text/javascript";
    if (path.ends_with(".css"))
        return "text/css";
    if (path.ends_with(".png"))
        return "image/png";
    return "text/html";
}

void serve(WebKitURISchemeRequest* request, gpointer) noexcept
{
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    std::ifstream file;
    if (path.find("..") == std::string::npos)
        file.open(g_root + path, std::ios::binary);
    if (!file) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::ostringstream body;
    body << file.rdbuf();
    auto const text = body.str();
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(text.size()));
    webkit_uri_scheme_response_set_content_type(response, content_type(path).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// From the driver thread: runs a script in the page on the main thread.
void run_script(std::string const& script)
{
    g_idle_add(
        [](gpointer data) noexcept -> gboolean {
            auto* text = static_cast<std::string*>(data);
            webkit_web_view_evaluate_javascript(g_view, text->c_str(), gssize(text->size()), nullptr, nullptr, nullptr, nullptr, nullptr);
            delete text;
            return G_SOURCE_REMOVE;
        },
        new std::string(script));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) noexcept
{
    if (event != WEBKIT_LOAD_FINISHED || g_driver.joinable())
        return;
    // The preview has no model either, so it has moved to the transcription
    // tab, as the application does: both take the switches in one order.
    g_driver = std::thread([] {
        bench::print_tab_figures(bench::measure_tab_switches(run_script, "transcription", bench::watch_from_environment()));
        g_idle_add([](gpointer) noexcept -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    });
}

}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    int at = 1;
    bool const tabs = argc > 1 && std::strcmp(argv[1], "--tabs") == 0;
    if (tabs)
        ++at;
    if (at >= argc) {
        g_printerr("usage: page_floor [--tabs] <frontend dist directory> [never|default]\n");
        return 2;
    }
    g_root = argv[at];
    WebKitWebContext* context = webkit_web_context_new();
    // The application's scheme, which the bridge takes for the app's own page.
    std::string const scheme(platform::kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), scheme.c_str());

    auto main_thread = std::make_shared<platform::GtkMainThread>();
    static constexpr std::string_view windows[] = { "main" };
    auto const access = platform::CommandAccess::for_application(desktop::command_names(), windows);
    // With --tabs: the application's state as the application builds it,
    // over the same data file app_tabs writes (tab_data.h), on a shell of
    // fakes (no worker, window or shortcut of its own).
    std::optional<test_support::ScratchHome> home;
    std::unique_ptr<platform::FakeShell> fakes;
    std::shared_ptr<desktop::AppState> state;
    std::unique_ptr<platform::WebKitPageBridge> bridge;
    if (tabs) {
        home.emplace();
        test_support::seed_data_file(home->data_dir(), bench::tab_data_from_environment());
        fakes = std::make_unique<platform::FakeShell>(platform::FakeShellOptions { .paths = platform::AppPaths::from_process() });
        state = desktop::compose_app_state(*fakes, desktop::LaunchEnvironment::from_process(ZORVANE_SOURCE_ROOT));
        bridge = std::make_unique<platform::WebKitPageBridge>("main", main_thread, access,
            [&state](platform::Invocation invocation) { bench::answer_floor_call(*state, std::move(invocation)); });
        g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
            "user-content-manager", bridge->content_manager(), nullptr));
        bridge->attach(g_view);
    } else {
        g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    }
    if (at + 1 < argc && std::strcmp(argv[at + 1], "never") == 0)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(g_view), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (tabs)
        g_signal_connect(g_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Zorvane｜本地语音工作台");
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 900);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    // Focused, as the application's main window is (and as a user's is).
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(g_view, platform::app_page_uri("index.html").c_str());
    gtk_main();
    if (g_driver.joinable())
        g_driver.join();
    if (bridge)
        bridge->detach();
    main_thread->close();
    return 0;
}
