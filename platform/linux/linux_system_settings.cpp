/*
 * Refuses every pane with the same error, whatever the address.
 */
#include "platform/linux/linux_system_settings.h"

namespace platform {

core::ErrorOr<void> LinuxSystemSettings::open_pane(std::string_view)
{
    return std::unexpected(core::Error::message(kNoSystemSettingsText));
}

}
