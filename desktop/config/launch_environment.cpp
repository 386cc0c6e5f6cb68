#include "desktop/config/launch_environment.h"

#include <cstdlib>

namespace desktop {

LaunchEnvironment LaunchEnvironment::from_process(std::filesystem::path checkout_root)
{
    return {
        .environment = [](std::string_view name) -> std::optional<std::string> {
            char const* value = std::getenv(std::string(name).c_str());
            if (value == nullptr)
                return std::nullopt;
            return std::string(value);
        },
        .checkout_root = std::move(checkout_root),
    };
}

}
