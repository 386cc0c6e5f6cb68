// Spread: the median and spread of a series of measurements (nearest-rank
// percentiles), for benchmarks that print their own figures. Any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench_figures {

struct Spread {
    std::size_t count { 0 };
    double min { 0 };
    double p10 { 0 };
    double median { 0 };
    double p90 { 0 };
    double max { 0 };
};

inline Spread spread_of(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::ranges::sort(values);
    auto const at = [&](std::size_t percent) { return values[std::min(values.size() - 1, values.size() * percent / 100)]; };
    return { .count = values.size(), .min = values.front(), .p10 = at(10), .median = at(50), .p90 = at(90), .max = values.back() };
}

}
