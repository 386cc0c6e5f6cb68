/*
 * Answers each request for a tap with no session, dropping the callback.
 */
#include "platform/linux/linux_globe_tap.h"

namespace platform {

std::unique_ptr<GlobeTapSession> LinuxGlobeTap::create(GlobeTapCallback)
{
    return nullptr;
}

}
