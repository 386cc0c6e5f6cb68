// The page bridge script: `window.__ZORVANE__ = { invoke, listen, label,
// platform }`, `platform` being "linux".
//
// The shell injects this text, unchanged, into the main frame of every
// page before any page script runs; the asset table carries its SHA-256 as
// the one script hash that applies to every page, so the text must be the
// same for all windows (the label and the window's bridge token come from
// a separate one-line script run just before it, which this one takes
// them from and removes, so no page script can read the token). It talks
// to the shell through the script message handler "zorvane", every message
// carrying the token, and receives events through
// `window.__zorvane_deliver__`. Constant data; any thread. Deliberately
// free of GTK, so the asset embedder can hash it.
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view kBridgeMessageHandler = "zorvane";
inline constexpr std::string_view kBridgeLabelProperty = "__zorvane_window_label__";
inline constexpr std::string_view kBridgeTokenProperty = "__zorvane_bridge_token__";
inline constexpr std::string_view kBridgeDeliverFunction = "__zorvane_deliver__";

std::string_view page_bridge_script();

}
