/*
 * Reads and clears the shared record of the last browser start; a null record counts as nothing
 * recorded.
 */
#include "desktop/records/browser_start.h"

namespace desktop {

std::optional<std::string> failed_start_of(BrowserStartRecord const* record, std::filesystem::path const& executable)
{
    if (record == nullptr)
        return std::nullopt;
    auto last = record->lock();
    // last is tested before it is dereferenced to the guard, and the optional behind the guard
    // before its executable is compared.
    if (!last || !**last || (**last)->executable != executable)
        return std::nullopt;
    return (**last)->failure;
}

void forget_start_of(BrowserStartRecord* record, std::filesystem::path const& executable)
{
    if (record == nullptr)
        return;
    auto last = record->lock();
    if (last && **last && (**last)->executable == executable)
        (**last).reset();
}

}
