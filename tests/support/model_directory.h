// A model directory as a finished download leaves it (and as a loopback
// hub serves it): the six files, the two configurations the validation
// reads, and the weights as a sparse file of the size asked for (nothing
// of it is written). Any thread.
#pragma once

#include "support/file_contents.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace test_support {

inline constexpr std::uint64_t kSparseWeightsBytes = 2'000'000'000;

inline void write_sparse_file(std::filesystem::path const& path, std::uint64_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
    std::filesystem::resize_file(path, size);
}

inline void write_model_directory(std::filesystem::path const& directory, std::uint64_t weights_bytes = kSparseWeightsBytes)
{
    std::filesystem::create_directories(directory);
    write_file(directory / "config.json", R"({"model_type": "qwen3_asr", "hidden_size": 2048})");
    write_file(directory / "merges.txt", "#version: 0.2\n");
    write_file(directory / "quantization_config.json", R"({"bits": 8, "group_size": 64})");
    write_file(directory / "tokenizer_config.json", R"({"model_max_length": 131072})");
    write_file(directory / "vocab.json", R"({"a": 0})");
    write_sparse_file(directory / "weights.safetensors", weights_bytes);
}

}
