/*
 * Finds table entries by exact path, front to back; a miss gives a null pointer or an empty span.
 */
#include "platform/asset_table.h"

namespace platform {

Asset const* AssetTable::find(std::string_view path) const
{
    for (auto const& asset : assets) {
        if (asset.path == path)
            return &asset;
    }
    return nullptr;
}

std::span<std::string_view const> AssetTable::hashes_for_page(std::string_view path) const
{
    for (auto const& page : page_script_hashes) {
        if (page.path == path)
            return page.hashes;
    }
    return {};
}

}
