#include "desktop/status/get_status.h"

#include "desktop/state/app_state.h"

namespace desktop {

CommandResult<HostStatus> get_status(AppState& state)
{
    // Before any AppState lock: the manager's record has a lock of its own.
    auto const model = state.model_download_manager.status();
    auto host = state.host.lock();
    if (!host)
        return std::unexpected(kHostUnreadableText);
    (*host)->model_available = model.installed;
    if (auto repository = state.repository_state.lock(); !repository) {
        (*host)->persistence_message = kRepositoryStatusUnreadableText;
    } else if (auto const& current = **repository; !current.repository) {
        (*host)->persistence_message = current.open_error;
    } else {
        auto snapshot = current.repository->snapshot(current.open_error);
        (*host)->settings = std::move(snapshot.settings);
        (*host)->dictionary_count = snapshot.dictionary_count;
        (*host)->history_count = snapshot.history_count;
        (*host)->persistence_message = std::move(snapshot.persistence_message);
    }
    return (*host)->status();
}

}
