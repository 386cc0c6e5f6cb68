// Any bytes as the browser builds' manifest. A manifest that reads holds
// what the generic reader sees at the same keys; the platform lookup gives
// the first entry of exactly that platform; and an address the trusted
// prefix lets through is on the official host and, once its "." and ".."
// segments are resolved as the HTTP client resolves them, still below the
// official folder.
#include "core/json_reader.h"
#include "desktop/browser_runtime/browser_runtime_config.h"
#include "desktop/browser_runtime/version_manifest.h"
#include "platform/http_url.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The path of an absolute address with its dot segments removed.
std::string resolved_path(std::string_view url)
{
    auto const scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return {};
    auto rest = url.substr(scheme_end + 3);
    auto const path_start = rest.find('/');
    if (path_start == std::string_view::npos)
        return "/";
    auto path = rest.substr(path_start);
    path = path.substr(0, path.find_first_of("?#"));
    std::vector<std::string_view> stack;
    bool trailing = false;
    path.remove_prefix(1);
    for (;;) {
        auto const slash = path.find('/');
        auto const segment = path.substr(0, slash);
        trailing = segment == "." || segment == ".." || slash != std::string_view::npos;
        if (segment == "..") {
            if (!stack.empty())
                stack.pop_back();
        } else if (segment != ".") {
            stack.push_back(segment);
            trailing = false;
        }
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    std::string out;
    for (auto segment : stack) {
        out += '/';
        out += segment;
    }
    if (trailing || out.empty())
        out += '/';
    return out;
}

void check_trust(std::string const& url)
{
    std::string_view const prefix = desktop::kOfficialDownloadPrefix;
    if (!desktop::is_trusted_download_url(url, prefix))
        return;
    fuzz::check(platform::parse_url_origin(url) == platform::parse_url_origin(prefix));
    fuzz::check(resolved_path(url).starts_with(resolved_path(prefix)));
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    check_trust(std::string(text.substr(0, text.find('\n'))));

    auto const manifest = desktop::parse_version_manifest(text);
    if (!manifest) {
        fuzz::check(!manifest.error().text().empty());
        return 0;
    }
    auto const generic = core::json::parse_generic(text);
    fuzz::check(generic.has_value());
    auto const value = generic->to_nlohmann();
    auto const& stable = value.at("channels").at("Stable");
    fuzz::check(stable.at("version") == manifest->channels.Stable.version);
    auto const& chrome = stable.at("downloads").at("chrome");
    auto const& downloads = manifest->channels.Stable.downloads.chrome;
    fuzz::check(chrome.size() == downloads.size());
    for (size_t i = 0; i < downloads.size(); ++i) {
        fuzz::check(chrome[i].at("platform") == downloads[i].platform);
        fuzz::check(chrome[i].at("url") == downloads[i].url);
        check_trust(downloads[i].url);

        auto const* found = desktop::find_platform_download(*manifest, downloads[i].platform);
        fuzz::check(found != nullptr && found->platform == downloads[i].platform);
        fuzz::check(found <= &downloads[i]);
        for (auto const* earlier = downloads.data(); earlier < found; ++earlier)
            fuzz::check(earlier->platform != downloads[i].platform);
    }
    return 0;
}
