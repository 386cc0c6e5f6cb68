// Helpers of the model-download tests: a model directory written the way a
// valid download leaves it (the weights as a sparse file of the size
// asked for), and ways to spoil one part of it.
#pragma once

#include "desktop/model_download/model_files.h"
#include "support/file_contents.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace model_test {

inline constexpr char const* kValidConfig = R"({"model_type": "qwen3_asr", "hidden_size": 2048})";
inline constexpr char const* kValidQuantization = R"({"bits": 8, "group_size": 64})";

inline void write_sparse(std::filesystem::path const& path, std::uint64_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
    std::filesystem::resize_file(path, size);
}

// The six files; `weights_bytes` sizes the weights without writing them.
inline void write_model(std::filesystem::path const& directory, std::uint64_t weights_bytes = desktop::kMinimumWeightsBytes)
{
    std::filesystem::create_directories(directory);
    test_support::write_file(directory / "config.json", kValidConfig);
    test_support::write_file(directory / "merges.txt", "#version: 0.2\n");
    test_support::write_file(directory / "quantization_config.json", kValidQuantization);
    test_support::write_file(directory / "tokenizer_config.json", R"({"model_max_length": 131072})");
    test_support::write_file(directory / "vocab.json", R"({"a": 0})");
    write_sparse(directory / "weights.safetensors", weights_bytes);
}

// Every entry below `directory`, links not followed, with the size of each
// regular file: what a test compares to see that nothing was written there.
inline std::set<std::string> tree_listing(std::filesystem::path const& directory)
{
    std::set<std::string> entries;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(directory)) {
        auto name = entry.path().lexically_relative(directory).string();
        if (entry.is_symlink())
            name += " -> link";
        else if (entry.is_regular_file())
            name += " " + std::to_string(entry.file_size());
        entries.insert(std::move(name));
    }
    return entries;
}

// Bytes of the five small files as write_model writes them.
inline std::uint64_t small_files_bytes()
{
    return std::string(kValidConfig).size() + std::string("#version: 0.2\n").size() + std::string(kValidQuantization).size()
        + std::string(R"({"model_max_length": 131072})").size() + std::string(R"({"a": 0})").size();
}

}
