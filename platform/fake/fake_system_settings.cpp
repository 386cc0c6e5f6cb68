/*
 * Each request is recorded before the injected failure is looked at, so `opened_for_testing` also
 * lists panes whose opening failed; the failure stays until it is set to none.
 */
#include "platform/fake/fake_system_settings.h"

namespace platform {

core::ErrorOr<void> FakeSystemSettings::open_pane(std::string_view address)
{
    std::lock_guard lock(m_mutex);
    m_opened.emplace_back(address);
    if (m_failure)
        return std::unexpected(core::Error::message(*m_failure));
    return {};
}

void FakeSystemSettings::fail_for_testing(std::optional<std::string> reason)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(reason);
}

std::vector<std::string> FakeSystemSettings::opened_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

}
