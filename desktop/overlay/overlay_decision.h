// The overlay decision: whether a status shows the overlay window, how tall
// it is, whether it takes the mouse, and whether the completion timer that
// hides a finished refinement is to start.
//
// A pure function of the snapshot and of whether a refused shortcut start
// is on show (which the snapshot does not carry); any thread.
#pragma once

#include "desktop/state/host_status.h"

namespace desktop {

inline constexpr double kOverlayWidth = 430;
inline constexpr double kOverlayCardHeight = 122;
inline constexpr double kOverlayBarHeight = 80;
inline constexpr double kOverlayStackHeight = 210; // bar, a gap of 8, card
inline constexpr double kOverlayBottomMargin = 36;

enum class CompletionTimer : std::uint8_t {
    None,
    Short, // the refinement finished
    Long,  // the refinement ended with an error
};

struct OverlayDecision {
    bool visible { false };
    double height { kOverlayCardHeight };
    bool interactive { false };
    CompletionTimer completion_timer { CompletionTimer::None };

    bool operator==(OverlayDecision const&) const = default;
};

// A refused shortcut start on show: its text takes the card, so the card
// is there whatever else the status shows.
enum class OverlayNoticeShown : std::uint8_t {
    No,
    Yes,
};

// The first rule that matches decides: a finished refinement on show, a
// busy session, an offered action (above the notice's card when there is
// one), the notice's card alone, else hidden.
OverlayDecision decide_overlay(HostStatus const& status, OverlayNoticeShown notice = OverlayNoticeShown::No);

}
