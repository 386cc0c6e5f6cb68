/*
 * Pairs the platform's process environment with the checkout path the caller hands in.
 */
#include "desktop/config/launch_environment.h"

namespace desktop {

LaunchEnvironment LaunchEnvironment::from_process(std::filesystem::path checkout_root)
{
    return {
        .environment = platform::process_environment(),
        .checkout_root = std::move(checkout_root),
    };
}

}
