// Where the installed browser runtime keeps its executable on this
// platform: "current/chrome-linux64/chrome" below the runtime root.
//
// The start-up hands this path to the ChatGPT bridge as its managed
// browser, and the runtime checks an installation against it. A pure
// function; any thread.
#pragma once

#include <filesystem>

namespace desktop {

std::filesystem::path managed_browser_executable(std::filesystem::path const& runtime_root);

}
