/*
 * Decompresses an asset in one call into a string already sized to the recorded length.
 */
#include "platform/linux/asset_scheme_brotli.h"

#include <brotli/decode.h>
#include <fmt/core.h>

namespace platform {

ErrorOr<std::string> brotli_decompress(std::span<std::uint8_t const> compressed, std::size_t expected_size)
{
    std::string output(expected_size, '\0');
    // Goes in as the room in output and comes back as the bytes written. With 100 expected, a
    // stream of 110 has no room and fails the first check; one of 90 fails the second.
    size_t decoded = expected_size;
    auto const result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded,
        reinterpret_cast<std::uint8_t*>(output.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::unexpected(Error::message("asset data is not a complete brotli stream"));
    if (decoded != expected_size)
        return std::unexpected(Error::message(fmt::format("asset decodes to {} bytes instead of {}", decoded, expected_size)));
    return output;
}

}
