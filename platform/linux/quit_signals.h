// QuitSignals: the termination signals a desktop session, a terminal or
// `kill` sends (SIGTERM, SIGINT, SIGHUP) end the application the way
// closing its main window does, instead of killing it on the spot, which
// would leave its recording in the temporary directory and its worker and
// browser running.
//
// While it lives, each of those signals runs `on_signal` on the main loop
// (GLib's unix signal sources on the default main context); a signal the
// process was started with ignored (nohup, a background job) stays
// ignored. When it goes the sources are removed and GLib puts back the
// default action, so a signal during the teardown after the loop ends the
// process as before. Built and destroyed on the main thread.
#pragma once

#include <functional>
#include <glib.h>
#include <vector>

namespace platform {

class QuitSignals {
public:
    explicit QuitSignals(std::function<void()> on_signal);
    ~QuitSignals();

    QuitSignals(QuitSignals const&) = delete;
    QuitSignals& operator=(QuitSignals const&) = delete;

private:
    static gboolean on_source(gpointer self);

    std::function<void()> m_on_signal;
    std::vector<guint> m_sources;
};

}
