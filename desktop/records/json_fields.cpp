#include "desktop/records/json_fields.h"

#include <cstdlib>
#include <fmt/format.h>

namespace desktop {

double float_for_json(float value)
{
    if (!std::isfinite(value))
        return static_cast<double>(value);
    // fmt writes the shortest text that reads back as the same float.
    auto const text = fmt::format("{}", value);
    return std::strtod(text.c_str(), nullptr);
}

}
