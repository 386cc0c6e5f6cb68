// Components of AppState whose own subsystems are not in this build yet:
// the running dictation's capture. Its slot in AppState stays empty until
// that subsystem fills it.
#pragma once

namespace desktop {

// The capture of the running dictation: recording, live recognition and
// the application to paste into.
struct ActiveCapture {
};

}
