// The content that the crash writer commits, generation by generation, and
// that the crash test checks after every kill: fully determined by the
// generation number, so a file can be compared with exactly what an old or
// a new commit would have left.
#pragma once

#include "desktop/repository/repository_file.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace crash_test {

inline constexpr std::size_t kDictionaryEntries = 1000;
inline constexpr std::uint64_t kHistoryLimit = 500;

// Large enough that a commit takes a while to write, so kills land inside
// the writing as well as between commits.
inline desktop::HistoryEntry generation_entry(std::uint64_t generation)
{
    std::string text;
    for (int i = 0; i < 24; ++i)
        text += fmt::format("第{}代·片段{}·", generation, i);
    return desktop::HistoryEntry {
        .id = fmt::format("gen-{}", generation),
        .recognition = {
            .finalText = text + "。",
            .rawText = text,
            .wasCleaned = true,
            .language = "Chinese",
            .source = "crash-test",
            .durationSeconds = static_cast<double>(generation) / 8,
            .latencySeconds = static_cast<double>(generation) / 16,
            .refinementProvider = desktop::TextRefinerProvider::LocalRules,
            .semanticRefined = generation % 2 == 0,
            .refinementLatencySeconds = std::nullopt,
            .refinementModel = std::nullopt,
            .refinementModelFallback = false,
        },
        .timestamp = generation,
    };
}

inline std::optional<std::uint64_t> generation_of(desktop::HistoryEntry const& entry)
{
    std::string_view id = entry.id;
    if (!id.starts_with("gen-"))
        return std::nullopt;
    std::uint64_t generation = 0;
    auto [end, error] = std::from_chars(id.data() + 4, id.data() + id.size(), generation);
    if (error != std::errc {} || end != id.data() + id.size())
        return std::nullopt;
    return generation;
}

// The newest generation a file holds (0 for none).
inline std::uint64_t newest_generation(desktop::RepositoryFile const& file)
{
    if (file.history.empty())
        return 0;
    return generation_of(file.history.front()).value_or(0);
}

// The content every run starts from: a full dictionary and the history
// limit at its largest.
inline desktop::RepositoryFile seed_content()
{
    desktop::RepositoryFile file;
    file.settings.historyLimit = kHistoryLimit;
    for (std::size_t i = 0; i < kDictionaryEntries; ++i) {
        file.dictionary.push_back(desktop::DictionaryEntry {
            .id = fmt::format("dict-1-{}", i),
            .spoken = fmt::format("说法{}", i),
            .replacement = fmt::format("Replacement {}", i),
            .createdAt = i,
            .updatedAt = i,
        });
    }
    return file;
}

// What the file must hold after `generation` commits on the seed.
inline desktop::RepositoryFile content_after(std::uint64_t generation)
{
    desktop::RepositoryFile file = seed_content();
    for (std::uint64_t g = generation; g >= 1 && file.history.size() < kHistoryLimit; --g)
        file.history.push_back(generation_entry(g));
    return file;
}

}
