#include "desktop/status/get_status.h"

#include "desktop/records/result.h"
#include "desktop/repository/repository_state.h"
#include "desktop/state/app_state.h"

namespace desktop {

Result<HostStatus> get_status(AppState& state)
{
    // Before any AppState lock: the manager's record has a lock of its own.
    auto const model = state.model_download_manager.status();
    auto host = state.host.lock();
    if (!host)
        return std::unexpected(kHostUnreadableText);
    auto& current_host = **host;
    current_host.model_available = model.installed;
    // Without a repository only its reason is shown; the rest stays.
    auto const read = state.repository_state.with_locked([&](RepositoryState const& current) {
        if (!current.repository) {
            current_host.persistence_message = current.open_error;
            return;
        }
        auto snapshot = current.snapshot();
        current_host.settings = std::move(snapshot.settings);
        current_host.dictionary_count = snapshot.dictionary_count;
        current_host.history_count = snapshot.history_count;
        current_host.persistence_message = std::move(snapshot.persistence_message);
    });
    if (!read)
        current_host.persistence_message = kRepositoryStatusUnreadableText;
    return current_host.status();
}

}
