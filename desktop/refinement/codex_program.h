// The Codex app-server program the refiner starts: `ZORVANE_CODEX_PATH`
// when set (taken unchanged; whether it exists is the refiner's question),
// else the copy inside the ChatGPT application bundle when that file
// exists, else "codex" found through the search path. Any thread.
#pragma once

#include "platform/app_paths.h"

#include <string>

namespace desktop {

inline constexpr char const* kBundledCodexProgram = "/Applications/ChatGPT.app/Contents/Resources/codex";

std::string codex_program(platform::EnvironmentLookup const& environment);

}
