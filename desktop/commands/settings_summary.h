// The status line of a stored settings update: the refiner and its
// options, then the shortcut and its mode. Pure; any thread.
#pragma once

#include "desktop/repository/settings.h"

#include <string>

namespace desktop {

std::string settings_summary(Settings const& stored);

}
