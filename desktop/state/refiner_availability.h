// The selected refiner's availability as the Host shows it.
//
// `show_refiner_availability` writes an availability into the Host (the
// caller holds the Host lock): the two status fields, and for the ChatGPT
// refiner the overlay action its message asks for (a missing browser or
// login), which turns the overlay's progress off; any other provider
// clears the action. `refresh_refiner_availability` asks the pipeline for
// the provider the Host's settings select and stores the answer: it takes
// the Host lock twice, never while the refiner is asked, and emits nothing
// (the next status carries the values). Any thread that holds no Host lock.
#pragma once

#include "core/guarded.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/refinement/refinement_records.h"

#include <expected>
#include <string>

namespace desktop {

class AppState;
class Host;
class RefinementPipeline;

inline constexpr char const* kRefinerSettingsUnreadableText = "无法读取文字整理设置。";
inline constexpr char const* kRefinerStatusUpdateFailedText = "无法更新文字整理状态。";

void show_refiner_availability(Host& host, TextRefinerProvider provider, RefinerAvailability availability);

Result<void> refresh_refiner_availability(core::Guarded<Host> const& host, RefinementPipeline const& pipeline);
// The same for the AppState's Host and pipeline.
Result<void> refresh_refiner_availability(AppState& state);

}
