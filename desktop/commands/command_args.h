// Reading a command's injected values and JSON arguments, with the shell's
// own texts for an argument that is missing or malformed and for a state
// that was never handed over. Any thread.
#pragma once

#include "desktop/records/result.h"
#include "desktop/repository/settings.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

// "command {command} missing required key {key}" or "invalid args `{key}`
// for command `{command}`: {reason}".
std::string missing_argument_text(std::string_view command, std::string_view key);
std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason);

Result<std::string> string_argument(nlohmann::json const& args, std::string_view command, std::string_view key);

// A whole record as the settings reader reads one: absent keys take the
// defaults, unknown ones are skipped. Not normalised.
Result<Settings> settings_argument(nlohmann::json const& args, std::string_view command, std::string_view key);

// The AppState the setup hook handed to the shell.
Result<std::shared_ptr<AppState>> state_argument(platform::Shell& app, std::string_view command);

}
