/*
 * Builds the benchmark's repository contents in memory from fixed texts and two counts, so that
 * equal environment variables give equal data in each program that writes it.
 */
#include "bench/app/tab_data.h"

#include <cstdlib>
#include <fmt/format.h>

namespace bench {

namespace {

// Only an unset variable gives the fallback. atoi turns an empty or non-numeric value into 0,
// which leaves that list empty, as a negative count does.
int count_from(char const* name, int fallback)
{
    char const* text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : fallback;
}

}

desktop::RepositoryFile tab_data_from_environment()
{
    desktop::RepositoryFile file;
    int const history = count_from("ZORVANE_TABS_HISTORY", 40);
    int const dictionary = count_from("ZORVANE_TABS_DICTIONARY", 12);
    if (history > 100)
        file.settings.historyLimit = 500;
    // Timestamps rise by 60,000 per entry, so with the default 40 the last one is 39 * 60,000 =
    // 2,340,000 above the first.
    for (int i = 0; i < history; ++i) {
        file.history.push_back({
            .id = fmt::format("history-1700000000000-{}", i),
            .recognition = {
                .finalText = "今天下午三点开会，讨论一下季度计划，然后把周报发给产品组。",
                .rawText = "嗯今天下午三点开会讨论一下那个季度计划然后把周报发给产品组",
                .wasCleaned = true,
                .language = "Chinese",
                .source = "麦克风 · 实时",
                .durationSeconds = 4.5,
                .latencySeconds = 0.8,
            },
            .timestamp = 1'700'000'000'000ULL + static_cast<std::uint64_t>(i) * 60'000,
        });
    }
    for (int i = 0; i < dictionary; ++i)
        file.dictionary.push_back({ .id = fmt::format("dict-{}", i), .spoken = fmt::format("说法{}", i), .replacement = fmt::format("Term{}", i) });
    return file;
}

}
