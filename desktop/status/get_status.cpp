#include "desktop/status/get_status.h"

#include "desktop/records/result.h"
#include "desktop/repository/repository_state.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"
#include "desktop/state/host_access.h"

namespace desktop {

Result<HostStatus> get_status(AppState& state)
{
    // Before any AppState lock: the manager's record has a lock of its own.
    auto const model = state.model_download_manager.status();
    // Not emitted: the snapshot is the reply of the page that asked; an
    // emission reads the repository's values fresh itself
    // (`status_for_emission`), and the model flag goes out with the next.
    auto status = change_host_without_emitting(state.host, [&](Host& current_host) {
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
    });
    if (!status)
        return std::unexpected(kHostUnreadableText);
    return std::move(*status);
}

}
