// The insertion target: the application that had the focus when a
// dictation began, remembered so that the text can be pasted back there.
//
// Any thread (the executor, task-runtime threads, refiner threads); the
// calls only query and activate windows and never wait on the main thread.
// `restore_insertion_target` sleeps on its caller's thread while the
// activated application takes the focus.
#pragma once

#include "desktop/insertion/insertion_services.h"
#include "desktop/records/result.h"

#include <cstdint>
#include <optional>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kTargetQuitText = "录音开始时的应用已经退出";
inline constexpr char const* kTargetNotActivatedText = "无法重新激活录音开始时的应用";

// A process id greater than 0, or none.
using InsertionTarget = std::optional<std::int32_t>;

InsertionTarget capture_insertion_target(platform::Shell& app);
InsertionTarget capture_insertion_target(InsertionServices const& services);

// No target: success at once. Otherwise the application is brought back
// to the front and given the settle time.
Result<void> restore_insertion_target(platform::Shell& app, InsertionTarget target);
Result<void> restore_insertion_target(InsertionServices const& services, InsertionTarget target);

}
