// register_linux_services: hands the application the Linux implementation
// of each platform service it looks up by interface type in the shell's
// managed state (global shortcuts, clipboard, workspace, accessibility, the
// key simulator factory, the file dialog, the audio input, the HTTP client,
// the URL opener, and the Globe-key tap, system commands and settings panes
// this system lacks).
//
// Called once on the main thread, after the shell was created and before
// it runs. A service that cannot be opened (no X display for its own
// connection) is left out; the application then answers for it with that
// service's unavailable text. Registered services live as long as the
// shell.
#pragma once

namespace platform {

class GtkShell;

void register_linux_services(GtkShell& shell);

}
