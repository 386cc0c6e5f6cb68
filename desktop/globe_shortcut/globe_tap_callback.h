// The Globe-key tap's decision for one keyboard event: what becomes of the
// event, and the press or release edge of the Globe key it makes, if any.
//
// Pure but for `fn_held`, the cell that remembers that the key is down and
// its press edge was delivered; it is swapped with sequentially consistent
// exchanges. Called on the monitor thread, from inside the tap. The caller
// delivers the edge.
//
// Other keys never carry the secondary-Fn flag while the monitor runs (an
// arrow key pressed with the Globe key reaches the application as a plain
// arrow), and the Globe key's own press events are swallowed so that the
// system does not also run its single-press action (switching the input
// method).
#pragma once

#include "core/shortcut_coordinator.h"
#include "platform/globe_tap.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace desktop {

inline constexpr std::int64_t kGlobeKeyCode = 63;
inline constexpr std::uint64_t kSecondaryFnFlag = 0x800000;
inline constexpr std::uint32_t kKeyDownEvent = 10;
inline constexpr std::uint32_t kKeyUpEvent = 11;
inline constexpr std::uint32_t kFlagsChangedEvent = 12;

struct GlobeTapDecision {
    platform::GlobeTapReply reply;
    std::optional<core::ShortcutEdge> edge;

    bool operator==(GlobeTapDecision const&) const = default;
};

GlobeTapDecision globe_tap_callback(platform::GlobeTapEvent const& event, std::atomic<bool>& fn_held);

}
