/*
 * Discards a capture taken by value: microphone stream first, session last.
 */
#include "desktop/state/active_capture.h"

namespace desktop {

void ActiveCapture::cancel(ActiveCapture capture)
{
    if (capture.session)
        capture.session->stream.reset();
    capture.live.reset();
    capture.session.reset();
}

}
