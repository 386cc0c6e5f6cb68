// XdgUrlOpener: the UrlOpener of Linux desktops.
//
// Starts `xdg-open <url>` as a child process of its own (never a program
// named `open`) and returns once it started; a detached thread
// ("zorvane-url-opener") reaps it. Any thread may call.
#pragma once

#include "platform/url_opener.h"

#include <string>

namespace platform {

class XdgUrlOpener final : public UrlOpener {
public:
    explicit XdgUrlOpener(std::string program = "xdg-open");

    ErrorOr<void> open_url(std::string_view url) override;

private:
    std::string m_program;
};

}
