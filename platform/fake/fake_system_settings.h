// FakeSystemSettings: settings panes for headless tests. Records the
// address of every pane asked for and answers success, or the failure the
// test set. Any thread.
#pragma once

#include "platform/system_settings.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class FakeSystemSettings final : public SystemSettings {
public:
    core::ErrorOr<void> open_pane(std::string_view address) override;

    void fail_for_testing(std::optional<std::string> reason);
    std::vector<std::string> opened_for_testing() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_failure;
    std::vector<std::string> m_opened;
};

}
