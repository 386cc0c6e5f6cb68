// FakeUrlOpener: a UrlOpener for headless tests. Records the addresses it
// was asked to open; refuses what the real one refuses (anything but http
// and https) and can be told to fail. Any thread.
#pragma once

#include "platform/url_opener.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class FakeUrlOpener final : public UrlOpener {
public:
    ErrorOr<void> open_url(std::string_view url) override;

    void fail_for_testing(bool fail);
    std::vector<std::string> opened() const;

private:
    mutable std::mutex m_mutex;
    bool m_fail { false };
    std::vector<std::string> m_opened;
};

}
