// zorvane_embed_assets: turns the frontend's build output into an asset
// table compiled into the program.
//
//   zorvane_embed_assets --dist DIR --source OUT.cpp --header OUT.h --function ns::name
//
// DIR must hold exactly the four files of a frontend build: index.html and,
// under assets/, one script bundle (.js), one stylesheet (.css) and one icon
// (.png). Each is compressed with brotli and keyed by its path from DIR
// ("/index.html", "/assets/index-….js"). The table's global script-hash
// list holds the SHA-256 of the page bridge script the shell injects into
// every page; each page gets its own list, empty, since the pages carry no
// inline script. Output files are rewritten only when their text changes,
// so an unchanged build recompiles nothing.
#include "platform/linux/webkit_bridge_script.h"

#include <algorithm>
#include <brotli/encode.h>
#include <cstdint>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <glib.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path dist;
    fs::path source;
    fs::path header;
    std::string function;
};

struct Input {
    std::string key; // "/index.html"
    std::string mime_type;
    std::string content;
};

[[noreturn]] void fail(std::string const& message)
{
    fmt::print(stderr, "zorvane_embed_assets: {}\n", message);
    std::exit(1);
}

Options parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view const flag = argv[i];
        if (i + 1 >= argc)
            fail(fmt::format("{} needs a value", flag));
        std::string value = argv[++i];
        if (flag == "--dist")
            options.dist = value;
        else if (flag == "--source")
            options.source = value;
        else if (flag == "--header")
            options.header = value;
        else if (flag == "--function")
            options.function = value;
        else
            fail(fmt::format("unknown option {}", flag));
    }
    if (options.dist.empty() || options.source.empty() || options.header.empty() || options.function.empty())
        fail("usage: zorvane_embed_assets --dist DIR --source OUT.cpp --header OUT.h --function ns::name");
    return options;
}

std::string read_file(fs::path const& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        fail(fmt::format("cannot read {}", path.string()));
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::optional<std::string> mime_type_for(fs::path const& path)
{
    static std::map<std::string, std::string> const types {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".png", "image/png" },
    };
    auto it = types.find(path.extension().string());
    if (it == types.end())
        return std::nullopt;
    return it->second;
}

// The frontend's build always yields one page, one bundle, one stylesheet
// and one icon; anything else means the build changed shape, and embedding
// it silently would serve a page that cannot work.
std::vector<Input> collect_inputs(fs::path const& dist)
{
    std::error_code error;
    if (!fs::is_directory(dist, error))
        fail(fmt::format("{} is not a directory", dist.string()));
    std::vector<Input> inputs;
    std::map<std::string, int> counts;
    for (auto const& entry : fs::recursive_directory_iterator(dist)) {
        if (entry.is_directory())
            continue;
        auto const relative = fs::relative(entry.path(), dist).generic_string();
        if (!entry.is_regular_file())
            fail(fmt::format("{} is not a regular file", relative));
        auto mime = mime_type_for(entry.path());
        if (!mime)
            fail(fmt::format("{} is not a page, script, stylesheet or PNG icon", relative));
        bool const in_assets = relative.starts_with("assets/") && relative.find('/', 7) == std::string::npos;
        auto const extension = entry.path().extension().string();
        if (extension == ".html" ? relative != "index.html" : !in_assets)
            fail(fmt::format("{} is not where a frontend build puts it", relative));
        ++counts[extension];
        inputs.push_back({ .key = "/" + relative, .mime_type = *mime, .content = read_file(entry.path()) });
    }
    for (auto const* extension : { ".html", ".js", ".css", ".png" }) {
        if (counts[extension] != 1)
            fail(fmt::format("expected exactly one {} file in {}, found {}", extension, dist.string(), counts[extension]));
    }
    std::ranges::sort(inputs, {}, &Input::key);
    return inputs;
}

std::string brotli_compress(std::string const& content, bool is_text)
{
    size_t size = BrotliEncoderMaxCompressedSize(content.size());
    if (size == 0)
        size = content.size() + 1024;
    std::string output(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, is_text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
            content.size(), reinterpret_cast<std::uint8_t const*>(content.data()), &size, reinterpret_cast<std::uint8_t*>(output.data())))
        fail("brotli compression failed");
    output.resize(size);
    return output;
}

std::string script_hash(std::string_view script)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<guchar const*>(script.data()), gssize(script.size()));
    std::uint8_t digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, length);
    std::string hash = fmt::format("'sha256-{}'", encoded);
    g_free(encoded);
    return hash;
}

std::string cpp_string(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += fmt::format("\\{}", char(c));
        else if (c < 0x20 || c >= 0x7f)
            out += fmt::format("\\x{:02x}\"\"", c);
        else
            out += char(c);
    }
    return out + "\"";
}

std::string byte_array(std::string_view bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += fmt::format("0x{:02x},", static_cast<unsigned char>(bytes[i]));
        if (i % 24 == 23)
            out += '\n';
    }
    return out;
}

void write_if_changed(fs::path const& path, std::string const& text)
{
    std::error_code error;
    if (fs::exists(path, error) && read_file(path) == text)
        return;
    fs::create_directories(path.parent_path(), error);
    auto const temporary = path.string() + ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << text;
        if (!stream)
            fail(fmt::format("cannot write {}", temporary));
    }
    fs::rename(temporary, path, error);
    if (error)
        fail(fmt::format("cannot rename {} to {}: {}", temporary, path.string(), error.message()));
}

struct QualifiedName {
    std::string name_space; // may be empty
    std::string name;
};

QualifiedName split_name(std::string const& qualified)
{
    auto const separator = qualified.rfind("::");
    if (separator == std::string::npos)
        return { {}, qualified };
    return { qualified.substr(0, separator), qualified.substr(separator + 2) };
}

std::string open_namespace(QualifiedName const& name)
{
    return name.name_space.empty() ? std::string() : fmt::format("namespace {} {{\n\n", name.name_space);
}

std::string close_namespace(QualifiedName const& name)
{
    return name.name_space.empty() ? std::string() : "\n}\n";
}

std::string header_text(QualifiedName const& name)
{
    return fmt::format("// Generated by zorvane_embed_assets; do not edit.\n#pragma once\n\n#include \"platform/asset_table.h\"\n\n"
                       "{}platform::AssetTable const& {}();\n{}",
        open_namespace(name), name.name, close_namespace(name));
}

std::string source_text(QualifiedName const& name, fs::path const& header, std::vector<Input> const& inputs, std::string const& global_hash)
{
    std::string out = fmt::format("// Generated by zorvane_embed_assets; do not edit.\n#include \"{}\"\n\n#include <cstdint>\n#include <string_view>\n\n",
        header.filename().string());
    out += "namespace {\n\n";
    for (size_t i = 0; i < inputs.size(); ++i) {
        auto const compressed = brotli_compress(inputs[i].content, inputs[i].mime_type.starts_with("text/"));
        out += fmt::format("// {}: {} bytes, {} compressed\nalignas(16) constexpr std::uint8_t kAsset{}[] = {{\n{}\n}};\n\n",
            inputs[i].key, inputs[i].content.size(), compressed.size(), i, byte_array(compressed));
    }
    out += "constexpr platform::Asset kAssets[] = {\n";
    for (size_t i = 0; i < inputs.size(); ++i) {
        out += fmt::format("    {{ {}, {}, kAsset{}, {} }},\n", cpp_string(inputs[i].key), cpp_string(inputs[i].mime_type), i, inputs[i].content.size());
    }
    out += "};\n\n";
    out += fmt::format("constexpr std::string_view kGlobalScriptHashes[] = {{ {} }};\n\n", cpp_string(global_hash));
    out += "constexpr platform::PageScriptHashes kPageScriptHashes[] = {\n";
    for (auto const& input : inputs) {
        if (input.key.ends_with(".html"))
            out += fmt::format("    {{ {}, {{}} }},\n", cpp_string(input.key));
    }
    out += "};\n\n}\n\n";
    out += open_namespace(name);
    out += fmt::format("platform::AssetTable const& {}()\n{{\n"
                       "    static platform::AssetTable const table {{ .assets = kAssets, .global_script_hashes = kGlobalScriptHashes, .page_script_hashes = kPageScriptHashes }};\n"
                       "    return table;\n}}\n",
        name.name);
    out += close_namespace(name);
    return out;
}

}

int main(int argc, char** argv)
{
    auto const options = parse_options(argc, argv);
    auto const inputs = collect_inputs(options.dist);
    auto const name = split_name(options.function);
    write_if_changed(options.header, header_text(name));
    write_if_changed(options.source, source_text(name, options.header, inputs, script_hash(platform::page_bridge_script())));
    return 0;
}
