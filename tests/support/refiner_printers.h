// Readable test failures for refiner errors, results and session statuses.
#pragma once

#include "desktop/refinement/text_refiner.h"

#include <ostream>
#include <string>

namespace desktop {

// GoogleTest finds these overloads by argument-dependent lookup when an assertion fails, so they
// must stay in the namespace of the types they print.
inline void PrintTo(RefinerError const& error, std::ostream* out)
{
    *out << "RefinerError(" << static_cast<int>(error.kind()) << ", \"" << error.message() << "\")";
}

inline void PrintTo(Result<std::string, RefinerError> const& result, std::ostream* out)
{
    // Quotes mark a success, so refined text "abc" can't be mistaken for an error, which prints
    // unquoted as RefinerError(...).
    if (result)
        *out << "\"" << *result << "\"";
    else
        PrintTo(result.error(), out);
}

inline void PrintTo(RefinerSessionStatus const& status, std::ostream* out)
{
    *out << "RefinerSessionStatus(\"" << status.message << "\", ready " << (status.ready ? "true" : "false") << ")";
}

}
