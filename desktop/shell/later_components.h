// Components of AppState whose own subsystems are not in this build yet:
// the running dictation's capture and the Globe-key monitor. They hold
// nothing; their slots in AppState stay empty until those subsystems fill
// them.
#pragma once

namespace desktop {

// The capture of the running dictation: recording, live recognition and
// the application to paste into.
struct ActiveCapture {
};

// The Globe-key monitor thread; dropping it stops the monitor.
class GlobeShortcutMonitor {
};

}
