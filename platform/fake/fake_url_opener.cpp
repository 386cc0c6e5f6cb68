/*
 * Records only the addresses that were opened with success: the address check comes first and then
 * the injected failure, and either one returns before the list is touched.
 */
#include "platform/fake/fake_url_opener.h"

#include <fmt/core.h>

namespace platform {

ErrorOr<void> FakeUrlOpener::open_url(std::string_view url)
{
    if (!is_web_address(url))
        return std::unexpected(Error::message(fmt::format("not a web address: {}", url)));
    std::lock_guard lock(m_mutex);
    if (m_fail)
        return std::unexpected(Error::message("posix_spawnp xdg-open: No such file or directory"));
    m_opened.emplace_back(url);
    return {};
}

void FakeUrlOpener::fail_for_testing(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_fail = fail;
}

std::vector<std::string> FakeUrlOpener::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

}
