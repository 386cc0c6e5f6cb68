// The check that the Globe key still acts as the Globe key: the keyboard
// settings ("修饰键") can turn it into another modifier, and then no tap
// can take it over reliably.
//
// The keyboards' mappings come from the I/O registry, read with `ioreg` as
// an XML property list through the system's command runner; a system
// without `ioreg`, a command that fails, or output that is not such a list
// gives no conflict. Any thread; the first form waits for the command.
#pragma once

#include "platform/command_runner.h"

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// The sentence telling the user which keyboard remapped the Globe key to
// which modifier and how to set it back, or none. A `commands` of none is
// a system without system commands.
std::optional<std::string> modifier_mapping_conflict_message(platform::CommandRunner* commands);

// The same over the registry entries of the keyboard driver class, as
// `ioreg -r -c AppleHIDKeyboardEventDriverV2 -a` prints them.
std::optional<std::string> modifier_mapping_conflict_in(std::string_view registry_plist);

}
