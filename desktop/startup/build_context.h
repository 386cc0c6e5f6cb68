// ApplicationContext: the fixed description of the application the shell
// is started with: names and version, the two windows, the content-security
// policy, the package description, the default window icon and the table of
// commands each window's pages may call.
//
// Built once by `build_context` on the context thread, then moved to the
// main thread and only read. Every value is fixed when the program is
// built; nothing is read from files, the environment or the user.
#pragma once

#include "platform/asset_table.h"
#include "platform/command_channel_access.h"
#include "platform/shell_config.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct SemanticVersion {
    std::uint64_t major { 0 };
    std::uint64_t minor { 0 };
    std::uint64_t patch { 0 };

    // "MAJOR.MINOR.PATCH" in decimal, nothing else.
    static std::optional<SemanticVersion> parse(std::string_view text);
    bool operator==(SemanticVersion const&) const = default;
};

struct DevelopmentUrl {
    std::string scheme;
    std::string host;
    std::uint16_t port { 0 };
    std::string path;

    // "scheme://host:port/path"; nothing else is needed for a fixed text.
    static std::optional<DevelopmentUrl> parse(std::string_view text);
    std::string origin() const;
};

struct ApplicationConfig {
    std::string product_name;
    std::string main_binary_name;
    std::string version;
    std::string identifier;
    std::vector<platform::WindowSettings> windows;
    std::string content_security_policy;
    bool macos_private_api { false }; // transparent windows
    DevelopmentUrl development_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
};

struct PackageDescription {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

inline constexpr int kDefaultIconSize = 32;
using DefaultIconPixels = std::array<std::uint8_t, kDefaultIconSize * kDefaultIconSize * 4>;

// 32 × 32 RGBA, 4,096 bytes, stored in the program.
DefaultIconPixels const& default_window_icon();

struct ApplicationContext {
    ApplicationConfig config;
    PackageDescription package;
    platform::AssetTable const* assets { nullptr };
    platform::WindowIcon default_icon;
    // Our shell has no plugins: the grants are the event commands it answers
    // itself and the application's own commands, to local pages of the two
    // windows.
    platform::CommandAccess access;
};

// The nine directives joined by "; ".
std::string content_security_policy(DevelopmentUrl const& development_url);

ApplicationContext build_context(platform::AssetTable const* assets);

}
