// Telling our browser from another one on the DevTools port: the profile
// lock's "<host>-<pid>" read against this host.
#include "desktop/chatgpt_bridge/browser_ownership.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(BrowserOwnership, TheProfileLockNamesAProcessOfThisHostOnly)
{
    struct Case {
        char const* target;
        char const* host;
        std::optional<std::int64_t> pid;
    };
    // The host itself may contain hyphens, so my-laptop.local-77 must split before 77 and not at
    // the first one. What follows must be a whole positive number that fits 64 bits: 0, 12a and
    // the long run of nines give nothing. An empty host gives no match either.
    for (auto const& c : std::initializer_list<Case> {
             { "vm-12003", "vm", 12003 },
             { "my-laptop.local-77", "my-laptop.local", 77 },
             { "other-host-77", "my-host", std::nullopt },
             { "vm-", "vm", std::nullopt },
             { "vm-0", "vm", std::nullopt },
             { "vm-12a", "vm", std::nullopt },
             { "vm-99999999999999999999", "vm", std::nullopt },
             { "12003", "vm", std::nullopt },
             { "vm-12003", "", std::nullopt },
         }) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(profile_lock_pid(c.target, c.host), c.pid);
    }
}

}
}
