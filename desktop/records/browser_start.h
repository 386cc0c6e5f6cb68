// The outcome of the last start of a browser for the ChatGPT refiner: the
// bridge writes it, the browser runtime's status reads it, so the browser
// card tells how the last start went rather than only that a browser file
// is there. Kept for the run (a new start of the application forgets it).
//
// One cell shared by the two; its lock is a leaf, held for one copy or one
// store. The runtime manager also forgets a failed start of the browser it
// has just replaced: the new one has not been started yet. Any thread.
#pragma once

#include "core/guarded.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace desktop {

struct BrowserStart {
    std::filesystem::path executable;
    // Why it did not start; none when it did.
    std::optional<std::string> failure;
};

using BrowserStartRecord = core::Guarded<std::optional<BrowserStart>>;

// Why `executable` failed at its last start; none when it was not the last
// one started, or it started.
std::optional<std::string> failed_start_of(BrowserStartRecord const* record, std::filesystem::path const& executable);

// Empties the record when its last start was of `executable`.
void forget_start_of(BrowserStartRecord* record, std::filesystem::path const& executable);

}
