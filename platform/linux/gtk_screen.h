// GtkScreen: the Screen of the GTK shell, read through GDK.
//
// GDK counts in its own units (physical pixels divided by the window
// scale, GDK_SCALE); this converts every value to physical pixels. Main
// thread only (asserted in debug builds).
#pragma once

#include "platform/main_thread.h"
#include "platform/shell_screen.h"

#include <gdk/gdk.h>

namespace platform {

Monitor monitor_from_gdk(GdkMonitor* monitor);

class GtkScreen final : public Screen {
public:
    explicit GtkScreen(MainThread const& main_thread);

    ErrorOr<PhysicalPosition> cursor_position() const override;
    ErrorOr<std::vector<Monitor>> monitors() const override;
    ErrorOr<Monitor> primary_monitor() const override;

private:
    MainThread const& m_main_thread;
};

}
