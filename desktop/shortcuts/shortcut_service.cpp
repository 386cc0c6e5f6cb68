#include "desktop/shortcuts/shortcut_service.h"

#include "desktop/records/result.h"
#include "platform/shell.h"

namespace desktop {

namespace {

class StoppedGlobalShortcuts final : public platform::GlobalShortcuts {
public:
    Result<void, core::Error> register_shortcut(std::string_view, platform::ShortcutHandler) override
    {
        return std::unexpected(core::Error::message(platform::kShortcutServiceStoppedText));
    }
    Result<void, core::Error> unregister_shortcut(std::string_view) override
    {
        return std::unexpected(core::Error::message(platform::kShortcutServiceStoppedText));
    }
    bool is_registered(std::string_view) override { return false; }
    // Succeeds because there is nothing to suspend, so the shortcut recorder can run its usual
    // course without printing an error.
    Result<void, core::Error> set_suspended(bool) override { return {}; }
};

}

std::shared_ptr<platform::GlobalShortcuts> global_shortcuts(platform::Shell& app)
{
    if (auto service = app.managed_state().get<platform::GlobalShortcuts>())
        return service;
    static auto const stopped = std::make_shared<StoppedGlobalShortcuts>();
    return stopped;
}

}
