/*
 * Settles for one keyboard event both what the tap lets through and whether an edge goes out. A
 * single press may show up as a flags-changed event, a key-down event or both; each path swaps
 * fn_held, so only the first report finds a change and yields the edge.
 */
#include "desktop/globe_shortcut/globe_tap_callback.h"

namespace desktop {

namespace {

using Kind = platform::GlobeTapReply::Kind;

constexpr platform::GlobeTapReply kPass { .kind = Kind::Pass };
constexpr platform::GlobeTapReply kSwallow { .kind = Kind::Swallow };

// The event as it came, or with the secondary-Fn flag taken off.
platform::GlobeTapReply pass_without_fn(std::uint64_t flags)
{
    if (!(flags & kSecondaryFnFlag))
        return kPass;
    // Only the one bit is cleared: flags 0x800100 go on as 0x100.
    return { .kind = Kind::PassWithFlags, .flags = flags & ~kSecondaryFnFlag };
}

std::optional<core::ShortcutEdge> edge_if(bool changed, core::ShortcutEdge edge)
{
    return changed ? std::optional(edge) : std::nullopt;
}

}

GlobeTapDecision globe_tap_callback(platform::GlobeTapEvent const& event, std::atomic<bool>& fn_held)
{
    if (event.key_code != kGlobeKeyCode)
        return { .reply = pass_without_fn(event.flags) };

    switch (event.type) {
    case kFlagsChangedEvent: {
        bool const fn = (event.flags & kSecondaryFnFlag) != 0;
        bool const was = fn_held.exchange(fn);
        return {
            .reply = fn ? kSwallow : kPass,
            .edge = edge_if(was != fn, fn ? core::ShortcutEdge::Press : core::ShortcutEdge::Release),
        };
    }
    case kKeyDownEvent:
        return { .reply = kSwallow, .edge = edge_if(!fn_held.exchange(true), core::ShortcutEdge::Press) };
    case kKeyUpEvent:
        // If a flags-changed event already reported the release, fn_held is false here and no
        // second edge results.
        return { .reply = pass_without_fn(event.flags), .edge = edge_if(fn_held.exchange(false), core::ShortcutEdge::Release) };
    default:
        return { .reply = kPass };
    }
}

}
