// The X11 headers come first: inside namespace platform, Xlib's `Window`
// would otherwise be taken for platform::Window once gtk_shell.h declared it.
#include "platform/linux/x11_accessibility.h"
#include "platform/linux/x11_global_shortcuts.h"
#include "platform/linux/x11_keyboard_state.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux/xtest_key_simulator.h"

#include "platform/linux/curl_http_client.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_file_dialog.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/linux_command_runner.h"
#include "platform/linux/linux_globe_tap.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/linux_system_settings.h"
#include "platform/linux/portaudio_host.h"
#include "platform/linux/xdg_url_opener.h"

namespace platform {

// Each object is stored under its interface type, written out as the template argument, because
// lookups go by that type and not by the Linux class. Shortcuts, workspace, keyboard state and
// HTTP client are registered only if they open; the others are built unconditionally.
void register_linux_services(GtkShell& shell)
{
    auto& managed = shell.managed_state();
    // A failed start registers nothing, so code that looks up GlobalShortcuts must cope with its
    // absence.
    if (auto shortcuts = X11GlobalShortcuts::start())
        managed.manage<GlobalShortcuts>(std::shared_ptr<GlobalShortcuts>(std::move(*shortcuts)));
    if (auto workspace = X11Workspace::open())
        managed.manage<Workspace>(std::shared_ptr<Workspace>(std::move(*workspace)));
    managed.manage<Clipboard>(std::make_shared<GtkTextClipboard>(shell.main_thread()));
    managed.manage<Accessibility>(std::make_shared<X11Accessibility>());
    // What is shared here is the factory, not a simulator; the service type is deduced from the
    // pointer as KeySimulatorFactory.
    managed.manage(std::make_shared<KeySimulatorFactory>(XTestKeySimulator::factory()));
    if (auto keyboard = X11KeyboardState::open())
        managed.manage<KeyboardState>(std::shared_ptr<KeyboardState>(std::move(*keyboard)));
    managed.manage<FileDialog>(std::make_shared<GtkFileDialog>(shell));
    // Building the host does not touch PortAudio; the slow device scan waits for the first
    // default_input_device() call.
    managed.manage<AudioHost>(std::make_shared<PortAudioHost>());
    managed.manage<GlobeTap>(std::make_shared<LinuxGlobeTap>());
    managed.manage<CommandRunner>(std::make_shared<LinuxCommandRunner>());
    managed.manage<SystemSettings>(std::make_shared<LinuxSystemSettings>());
    if (auto http = CurlHttpClient::create())
        managed.manage<HttpClient>(std::shared_ptr<HttpClient>(std::move(*http)));
    managed.manage<UrlOpener>(std::make_shared<XdgUrlOpener>());
}

}
