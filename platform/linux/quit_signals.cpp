/*
 * Turns termination signals into calls of one callback on the main loop, with one GLib source per
 * signal that lasts as long as the object.
 */
#include "platform/linux/quit_signals.h"

#include "core/exception_filter.h"
#include "core/sys.h"

#include <array>
#include <csignal>
#include <glib-unix.h>

namespace platform {

namespace {

constexpr std::array kQuitSignals { SIGTERM, SIGINT, SIGHUP };

bool ignored_from_the_start(int signal)
{
    auto action = core::sys::current_sigaction(signal);
    return action && action->sa_handler == SIG_IGN;
}

}

QuitSignals::QuitSignals(std::function<void()> on_signal)
    : m_on_signal(std::move(on_signal))
{
    for (int signal : kQuitSignals) {
        // Adding a source would install a handler and undo the ignoring.
        if (ignored_from_the_start(signal))
            continue;
        m_sources.push_back(g_unix_signal_add(signal, &QuitSignals::on_source, this));
    }
}

QuitSignals::~QuitSignals()
{
    for (guint source : m_sources)
        g_source_remove(source);
}

gboolean QuitSignals::on_source(gpointer self)
{
    core::run_logged("a termination signal", [&] { static_cast<QuitSignals*>(self)->m_on_signal(); });
    // Keeps the source for further signals and its id valid for the destructor.
    return G_SOURCE_CONTINUE;
}

}
