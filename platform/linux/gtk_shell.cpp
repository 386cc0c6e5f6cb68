#include "platform/linux/gtk_shell.h"

#include "core/exception_filter.h"
#include "core/json_writer.h"
#include "platform/linux/quit_signals.h"

#include <cassert>
#include <cstdlib>
#include <fmt/core.h>
#include <utility>

namespace platform {

namespace {

AssetTable const& assets_or_empty(AssetTable const* assets)
{
    static AssetTable const empty {};
    return assets != nullptr ? *assets : empty;
}

// "LABEL:SUFFIX[:COUNT]": the requests a test build holds or fails.
struct AssetFaultRequest {
    std::string label;
    std::string suffix;
    int count { 1 };
};

std::optional<AssetFaultRequest> asset_fault_request(char const* text)
{
    if (text == nullptr)
        return std::nullopt;
    std::string_view const value(text);
    auto const first = value.find(':');
    if (first == std::string_view::npos || first == 0)
        return std::nullopt;
    AssetFaultRequest request { .label = std::string(value.substr(0, first)) };
    auto rest = value.substr(first + 1);
    if (auto const second = rest.find(':'); second != std::string_view::npos) {
        request.count = std::atoi(std::string(rest.substr(second + 1)).c_str());
        rest = rest.substr(0, second);
    }
    request.suffix = std::string(rest);
    return request;
}

// The pages' storage goes where WebKit would put it by default (the user's
// data and cache directories, under the program's name), but read from the
// application's paths now: GLib reads those directories once per process,
// so a process that starts shells under different homes (the tests) would
// otherwise have every later shell write into the first one's.
WebKitWebContext* new_web_context(AppPaths const& paths)
{
    auto const& data = paths.app_data_dir();
    auto const& cache = paths.cache_dir();
    char const* name = g_get_prgname();
    if (!data || !cache || name == nullptr || *name == '\0')
        return webkit_web_context_new();
    auto const data_base = (data->parent_path() / name).string();
    auto const cache_base = (*cache / name).string();
    auto* manager = webkit_website_data_manager_new("base-data-directory", data_base.c_str(), "base-cache-directory", cache_base.c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

}

ErrorOr<std::shared_ptr<GtkShell>> GtkShell::create(ShellConfig config, AppPaths paths)
{
    if (config.windows.empty())
        return std::unexpected(Error::message("the shell needs at least one window"));
    if (config.assets == nullptr)
        return std::unexpected(Error::message("the shell needs an asset table"));
    if (!config.application_name.empty()) {
        g_set_prgname(config.application_name.c_str());
        g_set_application_name(config.application_name.c_str());
    }
    // The renderer query loads the OpenGL driver; it runs while GTK opens
    // the display and the application registers its services, and is
    // waited for only when the first web view is made.
    auto const chosen = acceleration_override(std::getenv(kHardwareAccelerationVariable));
    std::optional<GlRendererQuery> gl_renderer;
    if (chosen == AccelerationOverride::Unset)
        gl_renderer = GlRendererQuery::start();
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(Error::message("cannot open the display (is DISPLAY set?)"));
    // Its GTK objects belong to the main thread, so only there is it
    // destroyed. A last handle let go on another thread belongs to detached
    // work that outlived `run`, while the process ends: the shell is left
    // to that end.
    auto shell = std::shared_ptr<GtkShell>(new GtkShell(std::move(config), std::move(paths)), [](GtkShell* shell) {
        if (shell->m_main_thread->is_main_thread())
            delete shell;
    });
    shell->m_acceleration_override = chosen;
    shell->m_gl_renderer = std::move(gl_renderer);
    return shell;
}

GtkShell::GtkShell(ShellConfig config, AppPaths paths)
    : m_config(std::move(config))
    , m_paths(std::move(paths))
    , m_main_thread(std::make_shared<GtkMainThread>())
    , m_screen(*m_main_thread)
    , m_commands(m_config.command_handler)
    , m_assets(assets_or_empty(m_config.assets), m_config.content_security_policy)
{
}

GtkShell::~GtkShell()
{
    assert(m_main_thread->is_main_thread());
    shut_down();
}

ErrorOr<int> GtkShell::run()
{
    assert(m_main_thread->is_main_thread());
    if (m_ran)
        return std::unexpected(Error::message("the shell runs only once"));
    m_ran = true;

    m_context = adopt(new_web_context(m_paths));
    m_assets.register_on(m_context.get());
    create_windows();
#if defined(ZORVANE_TEST_HOOKS)
    for (auto [fault, variable] : { std::pair { AssetFault::Hold, kAssetHoldVariable }, std::pair { AssetFault::Fail, kAssetFailVariable } }) {
        auto asked = asset_fault_request(std::getenv(variable));
        if (!asked)
            continue;
        // "*": a request of any page. The pages share one web process,
        // which loads a script they both use once, for whichever page
        // asks first.
        if (asked->label == "*")
            m_assets.fault_for_testing(fault, nullptr, asked->suffix, asked->count);
        else if (auto* window = find_window(asked->label))
            m_assets.fault_for_testing(fault, window->web_view(), asked->suffix, asked->count);
    }
#endif
    TRY(m_commands.start());
    for (auto& window : m_windows)
        window->load_page();

    if (m_config.setup)
        core::run_logged("the setup hook", [&] { m_config.setup(*this); });

    m_loop = g_main_loop_new(nullptr, FALSE);
    if (!m_quit_requested.load()) {
        QuitSignals signals([this] { quit(0); });
        g_main_loop_run(m_loop);
    }
    g_main_loop_unref(std::exchange(m_loop, nullptr));

    shut_down();
    return m_exit_status.load();
}

void GtkShell::create_windows()
{
    m_acceleration = choose_hardware_acceleration(m_acceleration_override, [this] {
        return m_gl_renderer ? m_gl_renderer->wait() : std::nullopt;
    });
    for (auto const& settings : m_config.windows) {
        auto bridge = std::make_unique<WebKitPageBridge>(settings.label, m_main_thread, m_config.access,
            [this](Invocation invocation) { m_commands.submit(std::move(invocation)); });
        // Every window after the first is related to the first, so all the
        // pages share one web process: a WebKit web process costs about
        // 150 MB of resident memory and a start of its own, while the pages
        // stay apart (each has its own document, globals and bridge).
        WebKitWebView* related = m_windows.empty() ? nullptr : m_windows.front()->web_view();
        m_windows.push_back(std::make_unique<GtkShellWindow>(settings, m_config.icon, m_main_thread, m_context.get(), related,
            m_acceleration, std::move(bridge), [this](GtkShellWindow& window) { on_window_closed(window); }));
    }
    m_windows_ready.store(true, std::memory_order_release);
}

void GtkShell::on_window_closed(GtkShellWindow& window)
{
    if (window.label() == kMainWindowLabel)
        quit(0);
}

void GtkShell::shut_down()
{
    // Whoever waits for the main thread from now on gets a broken promise
    // instead of an answer that would never come.
    m_main_thread->close();
    m_commands.stop();
    for (auto& window : m_windows)
        window->destroy();
}

GtkShellWindow* GtkShell::find_window(std::string_view label) const
{
    if (!m_windows_ready.load(std::memory_order_acquire))
        return nullptr;
    for (auto const& window : m_windows) {
        if (window->label() == label)
            return window.get();
    }
    return nullptr;
}

Window* GtkShell::window(std::string_view label)
{
    return find_window(label);
}

ErrorOr<void> GtkShell::emit(std::string_view event, PageJson const& payload)
{
    auto text = core::json::write_compact(payload);
    m_main_thread->post([this, event = std::string(event), text = std::move(text)] {
        for (auto& window : m_windows)
            deliver(*window, event, text);
    });
    return {};
}

ErrorOr<void> GtkShell::emit_to(std::string_view label, std::string_view event, PageJson const& payload)
{
    auto* target = find_window(label);
    if (target == nullptr)
        return std::unexpected(Error::message(fmt::format("no window is labelled \"{}\"", label)));
    auto text = core::json::write_compact(payload);
    m_main_thread->post([this, target, event = std::string(event), text = std::move(text)] { deliver(*target, event, text); });
    return {};
}

void GtkShell::deliver(GtkShellWindow& window, std::string const& event, std::string const& payload_json)
{
    if (!window.exists() || !window.bridge().deliver(event, payload_json))
        return;
    if (m_config.on_event_delivered)
        core::run_logged("an event observer", [&] { m_config.on_event_delivered(window.label(), event); });
}

void GtkShell::quit(int exit_status)
{
    m_exit_status.store(exit_status);
    m_quit_requested.store(true);
    // Through the queue, so a quit from another thread before the loop runs
    // is not lost: the loop picks it up as soon as it starts.
    m_main_thread->post([this] {
        if (m_loop != nullptr)
            g_main_loop_quit(m_loop);
    });
}

GtkWindow* GtkShell::gtk_window(std::string_view label)
{
    assert(m_main_thread->is_main_thread());
    auto* window = find_window(label);
    return window != nullptr ? window->gtk_window() : nullptr;
}

ErrorOr<void> GtkShell::run_javascript_for_testing(std::string_view label, std::string const& script)
{
    auto* window = find_window(label);
    if (window == nullptr || !window->exists())
        return std::unexpected(Error::message(fmt::format("no window is labelled \"{}\"", label)));
    webkit_web_view_evaluate_javascript(window->web_view(), script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
}

void GtkShell::call_javascript_for_testing(std::string_view label, std::string const& body, ScriptAnswer done)
{
    auto* window = find_window(label);
    if (window == nullptr || !window->exists()) {
        done(std::unexpected(Error::message(fmt::format("no window is labelled \"{}\"", label))));
        return;
    }
    // Owned by the call until WebKit answers it; GLib holds the web view
    // for as long, so the answer always comes.
    auto* pending = new ScriptAnswer(std::move(done));
    webkit_web_view_call_async_javascript_function(window->web_view(), body.c_str(), gssize(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptAnswer> answer(static_cast<ScriptAnswer*>(data));
            core::run_logged("a page script's answer", [&] {
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (value == nullptr) {
                    auto text = std::string(error != nullptr ? error->message : "the script gave no answer");
                    g_clear_error(&error);
                    (*answer)(std::unexpected(Error::message(std::move(text))));
                    return;
                }
                char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
                std::string text = json != nullptr ? json : "null";
                g_free(json);
                g_object_unref(value);
                (*answer)(std::move(text));
            });
        },
        pending);
}

std::string GtkShell::page_uri_for_testing(std::string_view label)
{
    auto* window = find_window(label);
    if (window == nullptr || window->web_view() == nullptr)
        return {};
    char const* uri = webkit_web_view_get_uri(window->web_view());
    return uri != nullptr ? uri : "";
}

std::size_t GtkShell::refused_navigations_for_testing(std::string_view label)
{
    auto* window = find_window(label);
    return window != nullptr ? window->refused_navigations() : 0;
}

bool GtkShell::is_listening_for_testing(std::string_view label, std::string_view event)
{
    auto* window = find_window(label);
    return window != nullptr && window->bridge().is_listening(event);
}

}
