// A fuzz target's assertion: a broken property aborts, which the fuzzer
// and the corpus replay both report as a crash with the input that did it.
#pragma once

#include <cstdlib>

namespace fuzz {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

}
