// The embed step end to end: the fixture pages built into a table by the
// embedder, read back the way the asset scheme reads them, and the
// embedder's refusal of a build that is not one page, one script, one
// stylesheet and one icon.
#include "platform/linux/asset_scheme_brotli.h"
#include "platform/linux/webkit_bridge_script.h"
#include "zorvane_assets/shell_fixture_assets.h"

#include "core/child_process.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"

#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Checks embedded assets from both sides: the table compiled into this program, and the embedder
// run as a child process on small builds. The table tests decompress each asset and compare it
// with the file on disk, and work out the bridge script's hash afresh with this helper. The
// embedder tests share a fixture that writes a complete build into a scratch directory, alters it
// and judges the tool by its exit status and the files it wrote.
std::string sha256_base64(std::string_view text)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<guchar const*>(text.data()), gssize(text.size()));
    guint8 digest[32];
    // Goes in as the room in the buffer and comes back as the number of bytes written, 32 for
    // SHA-256.
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    // GLib allocates the text, so it is copied into a string and then freed with g_free.
    gchar* encoded = g_base64_encode(digest, length);
    std::string result = encoded;
    g_free(encoded);
    return result;
}

TEST(EmbeddedAssets, every_fixture_file_decompresses_to_its_bytes_with_its_type)
{
    auto const& table = zorvane_test::fixture_assets();
    fs::path const dist = ZORVANE_SHELL_FIXTURES "/dist";
    struct Expected {
        char const* path;
        char const* mime_type;
    };
    // Compared by position, so the table's order counts too: it is sorted by path.
    Expected const expected[] = {
        { "/assets/icon-fixture.png", "image/png" },
        { "/assets/index-fixture.css", "text/css; charset=utf-8" },
        { "/assets/index-fixture.js", "text/javascript; charset=utf-8" },
        { "/index.html", "text/html; charset=utf-8" },
    };
    ASSERT_EQ(table.assets.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].path);
        auto const& asset = table.assets[i];
        EXPECT_EQ(asset.path, expected[i].path);
        EXPECT_EQ(asset.mime_type, expected[i].mime_type);
        // The leading slash has to go, because joining an absolute path would replace `dist`
        // altogether. A file that cannot be read compares as empty text.
        auto const original = test_support::read_file(dist / std::string(asset.path).substr(1)).value_or("");
        auto content = platform::brotli_decompress(asset.brotli, asset.size);
        ASSERT_TRUE(content) << content.error().text();
        EXPECT_EQ(*content, original);
        // The lookup has to give the entry in the table itself, not an equal copy.
        EXPECT_EQ(table.find(asset.path), &asset);
    }
    EXPECT_EQ(table.find("/missing.js"), nullptr);
    EXPECT_EQ(table.find("index.html"), nullptr) << "keys are absolute paths";
}

TEST(EmbeddedAssets, script_hashes_are_the_bridge_script_for_all_pages_and_none_per_page)
{
    auto const& table = zorvane_test::fixture_assets();
    ASSERT_EQ(table.global_script_hashes.size(), 1u);
    auto const hash = table.global_script_hashes[0];
    // The single quotes belong to the value: a content security policy writes a hash source that
    // way.
    EXPECT_EQ(hash, "'sha256-" + sha256_base64(platform::page_bridge_script()) + "'");
    // 8 characters for the opening quote and "sha256-", 44 for 32 bytes in base64, and 1 for the
    // closing quote.
    EXPECT_EQ(hash.size(), 53u);
    ASSERT_EQ(table.page_script_hashes.size(), 1u);
    EXPECT_EQ(table.page_script_hashes[0].path, "/index.html");
    // The page is listed but has no hashes of its own.
    EXPECT_TRUE(table.hashes_for_page("/index.html").empty());
}

TEST(EmbeddedAssets, corrupt_or_mismatched_data_is_an_error)
{
    auto const& asset = *zorvane_test::fixture_assets().find("/index.html");
    // The stream itself is whole here; only the announced size is off by one, so the length has to
    // be checked as well as the decoding.
    EXPECT_FALSE(platform::brotli_decompress(asset.brotli, asset.size + 1));
    // Half a stream with the right size: input that ends early must not pass for a short result.
    EXPECT_FALSE(platform::brotli_decompress(asset.brotli.first(asset.brotli.size() / 2), asset.size));
    std::uint8_t const garbage[] = { 0xff, 0x00, 0x13, 0x37 };
    EXPECT_FALSE(platform::brotli_decompress(garbage, 10));
}

// The members are public because the cases below are plain lambdas that get the fixture by
// reference and alter its build from outside the class.
class EmbedTool : public testing::Test {
public:
    // With an empty root, "dist" would be a relative path, and the remove_all calls would work in
    // the current directory.
    void SetUp() override { ASSERT_FALSE(m_root.empty()); }

    void write(std::string const& relative, std::string const& content = "x")
    {
        // Parent folders are made as needed, so a case can name a nested path directly.
        auto const path = m_root / "dist" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }

    // The smallest build the embedder accepts. The refusal cases start from it and change one
    // thing.
    void write_complete_build()
    {
        write("index.html", "<!doctype html>");
        write("assets/index-a1.js", "console.log(1)");
        write("assets/index-b2.css", "body{}");
        write("assets/icon-c3.png", "\x89PNG");
    }

    // Exit status of the embedder, and what it wrote.
    int run_tool()
    {
        auto child = core::ChildProcess::spawn({
            .program = ZORVANE_EMBED_ASSETS_TOOL,
            .arguments = { "--dist", (m_root / "dist").string(), "--source", (m_root / "out.cpp").string(), "--header",
                (m_root / "out.h").string(), "--function", "ns::table" },
            .stdin_mode = core::Stdio::Discarded,
            .stdout_mode = core::Stdio::Discarded,
            .stderr_mode = core::Stdio::Discarded,
        });
        if (!child)
            return -1;
        auto status = child->wait();
        // -1 covers a tool that did not start, could not be waited for or ended without an exit
        // code. It lies outside the range of real exit codes, so it cannot be taken for one.
        return status && status->code() ? *status->code() : -1;
    }

    test_support::ScratchDirectory m_scratch;
    // Reads m_scratch, so it has to stay declared after it.
    fs::path m_root { m_scratch.path() };
};

TEST_F(EmbedTool, writes_a_table_for_a_complete_build)
{
    write_complete_build();
    ASSERT_EQ(run_tool(), 0);
    auto const source = test_support::read_file(m_root / "out.cpp").value_or("");
    EXPECT_THAT(source, testing::HasSubstr("\"/assets/index-a1.js\""));
    // The name "ns::table" given to the tool is split: the function stands here under its last
    // part, and the header opens the namespace.
    EXPECT_THAT(source, testing::HasSubstr("platform::AssetTable const& table()"));
    EXPECT_THAT(test_support::read_file(m_root / "out.h").value_or(""), testing::HasSubstr("namespace ns {"));

    // An unchanged build leaves the output alone, so nothing recompiles.
    auto const written = fs::last_write_time(m_root / "out.cpp");
    ASSERT_EQ(run_tool(), 0);
    // Compares the time and not the content: a second run that wrote the same bytes again would
    // still move it and set off a rebuild.
    EXPECT_EQ(fs::last_write_time(m_root / "out.cpp"), written);
}

TEST_F(EmbedTool, refuses_a_build_of_another_shape)
{
    // `change` turns a good build into a bad one and is given the fixture to do it with.
    struct Case {
        char const* name;
        std::function<void(EmbedTool&)> change;
    };
    Case const cases[] = {
        { "no stylesheet", [](EmbedTool& t) { fs::remove(t.m_root / "dist/assets/index-b2.css"); } },
        { "two scripts", [](EmbedTool& t) { t.write("assets/vendor-d4.js"); } },
        { "a page under assets", [](EmbedTool& t) { t.write("assets/other.html"); } },
        { "a second page", [](EmbedTool& t) { t.write("about.html"); } },
        { "a script outside assets", [](EmbedTool& t) { fs::rename(t.m_root / "dist/assets/index-a1.js", t.m_root / "dist/index-a1.js"); } },
        { "an unknown kind of file", [](EmbedTool& t) { t.write("assets/font.woff2"); } },
        { "a nested folder", [](EmbedTool& t) { t.write("assets/deep/icon.png"); } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from a fresh tree; otherwise a leftover from the case before could be
        // the reason for the refusal.
        fs::remove_all(m_root / "dist");
        write_complete_build();
        test.change(*this);
        EXPECT_NE(run_tool(), 0);
    }
    fs::remove_all(m_root / "dist");
    // The folder was removed just above and not written again.
    EXPECT_NE(run_tool(), 0) << "a missing folder";
}

}
