// The recognition model's package: its six files, the size floors and the
// staging directory beside the model directory. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace desktop {

// In this order: the download's allow-list, the files validation checks
// and the files the size adds up. The worker script's MODEL_FILES, the
// files it looks for before it loads, is the same list; the worker's tests
// read both and fail when they differ.
inline constexpr std::array<std::string_view, 6> kModelFiles {
    "config.json",
    "merges.txt",
    "quantization_config.json",
    "tokenizer_config.json",
    "vocab.json",
    "weights.safetensors",
};

inline constexpr std::string_view kModelConfigFile = "config.json";
inline constexpr std::string_view kQuantizationConfigFile = "quantization_config.json";
inline constexpr std::string_view kWeightsFile = "weights.safetensors";

// The expected size of the whole model, the floor of every total shown.
inline constexpr std::uint64_t kModelTotalBytesFloor = 2'505'000'000;
// A weights file below this is taken for a truncated one.
inline constexpr std::uint64_t kMinimumWeightsBytes = 2'000'000'000;

// The staging directory's name is this fixed text, whatever the model
// directory is called.
inline constexpr std::string_view kStagingDirectoryName = "Qwen3-ASR-1.7B-8bit.download";

// The sum of the six files' sizes; a file whose metadata cannot be read
// adds 0. Reads metadata only.
std::uint64_t model_directory_size(std::filesystem::path const& directory);

}
