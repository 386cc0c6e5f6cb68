/*
 * Hashes the first `length` bytes of an open file in blocks and answers lowercase hex. Memory use
 * stays at one block whatever the file size, and any failure returns an error, never a partial
 * digest.
 */
#include "platform/file_digest.h"

#include "core/sys.h"

#include <array>
#include <fmt/format.h>
#include <memory>
#include <vector>

#include <openssl/evp.h>

namespace platform {

namespace {

constexpr std::size_t kBlockBytes = 1024 * 1024;

// Lets `unique_ptr` free the OpenSSL context on every return path, including the early ones of
// TRY.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}

core::ErrorOr<std::string> sha256_of_file(int fd, std::uint64_t length)
{
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(core::Error::message("SHA-256 is not available"));
    std::vector<char> block(kBlockBytes);
    std::uint64_t done = 0;
    while (done < length) {
        // The last block is cut to what remains: 2.5 MiB asks for 1 MiB, 1 MiB and 0.5 MiB when
        // reads are full. Bytes past `length` are not hashed, and a length of 0 gives the digest
        // of empty input.
        auto const want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - done));
        // `pread` takes its own offset, so the descriptor's position neither matters nor moves.
        auto const got = TRY(core::sys::pread(fd, std::span(block.data(), want), static_cast<off_t>(done)));
        if (got == 0)
            return std::unexpected(core::Error::message(fmt::format("the file ended at {} of {} bytes", done, length)));
        // Only `got` bytes are valid, as a read may be shorter than asked; the loop then goes on
        // from there.
        if (EVP_DigestUpdate(context.get(), block.data(), got) != 1)
            return std::unexpected(core::Error::message("SHA-256 failed"));
        done += got;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1)
        return std::unexpected(core::Error::message("SHA-256 failed"));
    std::string hex;
    hex.reserve(size * 2);
    // Two digits per byte keep leading zeros (10 becomes "0a"), so the 32 bytes always give 64
    // characters.
    for (unsigned int i = 0; i < size; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

}
