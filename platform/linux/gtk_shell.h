// GtkShell: the application shell on GTK 3 and WebKitGTK 4.1.
//
// `create` opens the display and must be called on the thread that will run
// the GTK loop, which is the main thread from then on. `run` (main thread)
// creates the windows from the config (their pages share one WebKit web
// process, each page with its own document and bridge), loads each
// window's page from the asset scheme, starts the serial command thread,
// calls the setup hook once and runs the loop until `quit`, until the
// window "main" is closed or until SIGTERM, SIGINT or SIGHUP arrives
// (exit status 0 for those; quit_signals.h). When the loop ends, the main
// thread's queue is closed, queued commands are rejected, the command
// thread is joined and the windows are destroyed; `run` then returns the
// exit status.
//
// How WebKit draws the windows is chosen when they are made
// (hardware_acceleration.h); the OpenGL renderer that choice may need is
// queried on a thread of its own from `create` on, while GTK opens the
// display.
//
// The Shell methods follow shell.h (most are any-thread); `window()`
// answers null until `run` has created the windows. Everything GTK inside
// belongs to the main thread and is asserted there in debug builds. The
// shell is shared (shell.h): work that may outlive a call holds a handle,
// and the shell goes away when the last handle is let go on the main
// thread; one let go elsewhere, after `run` returned, leaves it to the end
// of the process.
#pragma once

#include "platform/command_channel_thread.h"
#include "platform/linux/asset_scheme.h"
#include "platform/linux/gl_renderer.h"
#include "platform/linux/gtk_main_thread.h"
#include "platform/linux/gtk_object.h"
#include "platform/linux/gtk_screen.h"
#include "platform/linux/gtk_shell_window.h"
#include "platform/linux/hardware_acceleration.h"
#include "platform/shell.h"
#include "platform/shell_config.h"
#include "platform/task_runtime_pool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <webkit2/webkit2.h>

namespace platform {

inline constexpr std::string_view kMainWindowLabel = "main";
// Test builds: "LABEL:SUFFIX[:COUNT]" in one of these has the asset scheme
// hold (or fail) the first COUNT (1) requests of that window's page whose
// path ends with SUFFIX.
inline constexpr char kAssetHoldVariable[] = "ZORVANE_HOLD_ASSET_FOR_TESTING";
inline constexpr char kAssetFailVariable[] = "ZORVANE_FAIL_ASSET_FOR_TESTING";

class GtkShell final : public Shell {
public:
    [[nodiscard]] static ErrorOr<std::shared_ptr<GtkShell>> create(ShellConfig config, AppPaths paths = AppPaths::from_process());
    ~GtkShell() override;

    GtkShell(GtkShell const&) = delete;
    GtkShell& operator=(GtkShell const&) = delete;

    [[nodiscard]] ErrorOr<int> run();

    MainThread& main_thread() override { return *m_main_thread; }
    TaskRuntime& task_runtime() override { return m_tasks; }
    AppPaths const& paths() const override { return m_paths; }
    Screen& screen() override { return m_screen; }
    ManagedState& managed_state() override { return m_managed_state; }
    Window* window(std::string_view label) override;
    ErrorOr<void> emit(std::string_view event, PageJson const& payload) override;
    ErrorOr<void> emit_to(std::string_view label, std::string_view event, PageJson const& payload) override;
    void quit(int exit_status) override;

    // Main thread. The native window, for dialogs that need a parent.
    GtkWindow* gtk_window(std::string_view label);

    // Main thread. Test hooks: run a script in a window's page, read where
    // the page is, count the navigations the window refused, ask whether
    // the page listens for an event.
    ErrorOr<void> run_javascript_for_testing(std::string_view label, std::string const& script);
    // Main thread. Runs `body` as the body of an async function in a
    // window's page and hands `done`, on the main thread, what it resolves
    // to as JSON text ("null" for undefined; the value crosses into another
    // JavaScript context, so the order of members is not kept), or the
    // text of its rejection.
    // `done` is never called while the function is still pending.
    using ScriptAnswer = std::function<void(ErrorOr<std::string>)>;
    void call_javascript_for_testing(std::string_view label, std::string const& body, ScriptAnswer done);
    std::string page_uri_for_testing(std::string_view label);
    std::size_t refused_navigations_for_testing(std::string_view label);
    bool is_listening_for_testing(std::string_view label, std::string_view event);
    // The choice the windows were created with.
    HardwareAcceleration hardware_acceleration_for_testing() const { return m_acceleration; }

private:
    GtkShell(ShellConfig config, AppPaths paths);

    GtkShellWindow* find_window(std::string_view label) const;
    void create_windows();
    void on_window_closed(GtkShellWindow& window);
    void deliver(GtkShellWindow& window, std::string const& event, std::string const& payload_json);
    void shut_down();

    ShellConfig m_config;
    AppPaths m_paths;
    std::shared_ptr<GtkMainThread> m_main_thread;
    GtkScreen m_screen;
    TaskRuntimePool m_tasks;
    CommandThread m_commands;
    AssetScheme m_assets;
    AccelerationOverride m_acceleration_override { AccelerationOverride::Unset };
    std::optional<GlRendererQuery> m_gl_renderer;
    HardwareAcceleration m_acceleration { HardwareAcceleration::WebKitDefault };
    GObjectPtr<WebKitWebContext> m_context;
    std::vector<std::unique_ptr<GtkShellWindow>> m_windows;
    std::atomic<bool> m_windows_ready { false };
    GMainLoop* m_loop { nullptr };
    std::atomic<int> m_exit_status { 0 };
    std::atomic<bool> m_quit_requested { false };
    bool m_ran { false };
    // Last, so it goes first: the services and the application state it
    // holds (and the threads they join) go while the rest of the shell is
    // still whole.
    ManagedState m_managed_state;
};

}
