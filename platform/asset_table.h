// AssetTable: the frontend files compiled into the program.
//
// Each asset is stored brotli-compressed and keyed by its absolute path
// ("/index.html", "/assets/index-<hash>.js"). Beside the files the table
// carries the script hashes ("'sha256-…'") that the shell adds to the
// content-security policy of the pages it serves: one list for every page
// and one list per page. Generated tables are constant data with static
// storage; any thread may read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

struct Asset {
    std::string_view path;
    std::string_view mime_type;
    std::span<std::uint8_t const> brotli;
    std::size_t size { 0 }; // bytes once decompressed
};

struct PageScriptHashes {
    std::string_view path;
    std::span<std::string_view const> hashes;
};

struct AssetTable {
    std::span<Asset const> assets;
    std::span<std::string_view const> global_script_hashes;
    std::span<PageScriptHashes const> page_script_hashes;

    Asset const* find(std::string_view path) const;
    std::span<std::string_view const> hashes_for_page(std::string_view path) const;
};

}
