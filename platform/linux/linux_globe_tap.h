// LinuxGlobeTap: the Globe-key tap of this system, which has none.
//
// X11 lets a client grab keys but offers no tap that sees, swallows or
// changes every keyboard event before the other clients do, and Linux
// keyboards report no Globe key; `create` therefore answers no session, and
// `system_has_globe_key` answers false, so the key is never offered as a
// binding. Any thread.
#pragma once

#include "platform/globe_tap.h"

namespace platform {

class LinuxGlobeTap final : public GlobeTap {
public:
    std::unique_ptr<GlobeTapSession> create(GlobeTapCallback callback) override;
    bool system_has_globe_key() const override { return false; }
};

}
