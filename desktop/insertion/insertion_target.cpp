/*
 * Remembers the front application by its process id and later brings that application back to the
 * front. Capturing reports trouble as no target, which restoring then accepts as nothing to do.
 */
#include "desktop/insertion/insertion_target.h"

#include "desktop/records/result.h"

#include <thread>

namespace desktop {

InsertionTarget capture_insertion_target(InsertionServices const& services)
{
    if (!services.workspace)
        return std::nullopt;
    auto application = services.workspace->frontmost_application();
    if (!application || application->pid <= 0)
        return std::nullopt;
    return application->pid;
}

InsertionTarget capture_insertion_target(platform::Shell& app)
{
    return capture_insertion_target(InsertionServices::from_app(app));
}

Result<void> restore_insertion_target(InsertionServices const& services, InsertionTarget target)
{
    if (!target)
        return {};
    // A missing workspace service takes the same path as an application that has quit.
    auto application = services.workspace ? services.workspace->running_application(*target) : std::nullopt;
    if (!application)
        return std::unexpected(kTargetQuitText);
    if (services.workspace->activate(*application) == platform::Activation::Refused)
        return std::unexpected(kTargetNotActivatedText);
    // Activation may return before the focus has moved, and a keystroke sent too early would miss
    // the application.
    std::this_thread::sleep_for(services.timing.restore_settle);
    return {};
}

Result<void> restore_insertion_target(platform::Shell& app, InsertionTarget target)
{
    return restore_insertion_target(InsertionServices::from_app(app), target);
}

}
