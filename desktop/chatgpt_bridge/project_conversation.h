// Which project a page belongs to. Pure; any thread.
#pragma once

#include <string_view>

namespace desktop {

// The project address without its trailing "/project": the common start
// of the addresses of the project's pages.
std::string_view project_prefix(std::string_view project_url);

// The page's address begins with the project's prefix (bytes compared).
bool page_in_project(std::string_view href, std::string_view project_url);

}
