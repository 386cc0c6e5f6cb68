// Random texts made of a few given pieces, so that the patterns a test
// looks for occur often and overlap.
#pragma once

#include <cstddef>
#include <random>
#include <span>
#include <string>

namespace test_support {

inline std::string random_text(std::mt19937& random, std::span<char const* const> pieces, std::size_t count)
{
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += pieces[pick(random)];
    return text;
}

}
