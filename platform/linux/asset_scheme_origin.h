// The origin of the app's own pages: zorvane://localhost.
//
// Every page the shell loads comes from its asset scheme under this origin;
// a page anywhere else is remote, gets no commands and cannot be navigated
// to. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kAssetScheme = "zorvane";
inline constexpr std::string_view kAssetHost = "localhost";

// "index.html" or "/index.html" -> "zorvane://localhost/index.html".
std::string app_page_uri(std::string_view page);

// True exactly for "zorvane://localhost/…" (scheme and host as written by
// WebKit, which lower-cases both); user info, ports and other hosts are not
// the app's origin.
bool is_app_page_uri(std::string_view uri);

}
