// ShellConfig: everything the application hands the shell at start.
//
// Built by the application on any thread, then moved into the shell, which
// reads it on the main thread. Window sizes are logical units.
#pragma once

#include "platform/asset_table.h"
#include "platform/command_channel.h"
#include "platform/command_channel_access.h"
#include "platform/window_geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Shell;

struct WindowSettings {
    std::string label;
    std::string page { "index.html" }; // a path inside the asset table
    std::string title;
    LogicalSize size;
    std::optional<LogicalSize> min_size;
    bool resizable { true };
    bool decorations { true };
    bool transparent { false };
    // X11 window managers draw the frame's shadow themselves; an
    // undecorated window never gets one, so this only documents intent.
    bool shadow { true };
    bool always_on_top { false };
    bool skip_taskbar { false };
    bool visible { true };
    bool focus { true }; // takes the focus when created or shown; false: never takes it
};

struct WindowIcon {
    int width { 0 };
    int height { 0 };
    std::span<std::uint8_t const> rgba; // width × height × 4 bytes, no padding
};

struct ShellConfig {
    std::string application_name;
    std::vector<WindowSettings> windows;
    std::optional<WindowIcon> icon;
    AssetTable const* assets { nullptr };
    // Sent with every page the asset scheme serves, extended by the table's
    // script hashes.
    std::string content_security_policy;
    CommandAccess access;
    // Runs once on the main thread after the windows exist, before the loop.
    std::function<void(Shell&)> setup;
    CommandHandler command_handler;
    // Runs on the main thread each time an event has been handed to a page
    // that listens for it, with the window's label and the event's name; an
    // event no page listens for reaches nobody and is not reported.
    std::function<void(std::string_view window_label, std::string_view event)> on_event_delivered;
};

}
