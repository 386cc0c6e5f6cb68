// ChatGptBridgeConfig: the configuration of the ChatGPT browser bridge,
// read once at start from the environment and the profile's neighbour
// file "chatgpt-project-url.txt".
//
// Reading never fails: a missing or unusable value falls back to its
// default. Numbers are taken from the raw value (no trimming, an optional
// leading "+", decimal digits only). Besides the values every platform
// has, it holds what this platform and the tests choose: the chat site's
// host and home address, the browser named by ZORVANE_BROWSER_PATH, the
// system browsers looked for, how long the `--version` run may take, and
// the fixed waits of the page scripts, and the clock the retry reads. The
// site is the real one unless
// ZORVANE_CHATGPT_SITE_URL names another home address (a loopback page in
// the application's own tests).
// A plain value; `debug` changes later only under the refiner's lock.
#pragma once

#include "desktop/records/browser_start.h"

#include "platform/app_paths.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

inline constexpr std::uint16_t kDefaultChatGptDebugPort = 53911;
inline constexpr char const* kChatGptProjectUrlFileName = "chatgpt-project-url.txt";
inline constexpr char const* kChatGptIsolatedProfileName = "chatgpt-browser-profile-isolated-v1";

// The chat site: the host name that tells its pages apart (a substring of
// their address) and the page opened when no project is configured.
struct ChatGptSite {
    std::string host { "chatgpt.com" };
    std::string home_url { "https://chatgpt.com/" };
};

// How long the page scripts wait at the steps whose waits are fixed: the
// send button, the sent message, the answer that must stop changing, and
// each step of the profile picker. Tests shorten them where these would
// make a case slow; the program keeps these values.
struct ChatGptPageWaits {
    std::chrono::milliseconds send_button { 3000 };
    std::chrono::milliseconds message_confirmation { 4000 };
    std::chrono::milliseconds stable_answer { 450 };
    std::chrono::milliseconds profile_step { 2500 };
};

// The Linux counterparts of Google Chrome, Chromium and Microsoft Edge, in
// that order.
std::vector<std::filesystem::path> default_system_browsers();

struct ChatGptBridgeConfig {
    std::filesystem::path profile_dir;
    std::optional<std::filesystem::path> managed_browser;
    std::optional<std::string> project_url;
    std::chrono::seconds timeout { 20 };
    std::chrono::seconds conversation_ttl { std::chrono::minutes(30) };
    std::uint32_t max_conversation_turns { 20 };
    std::uint16_t debug_port { kDefaultChatGptDebugPort };
    bool debug { false };

    ChatGptSite site;
    // ZORVANE_BROWSER_PATH as it was set (any bytes), taken only when it
    // names a regular file at the time of the search.
    std::optional<std::filesystem::path> browser_override;
    std::vector<std::filesystem::path> system_browsers { default_system_browsers() };
    // The `--version` run is killed after this long.
    std::chrono::milliseconds version_run_limit { std::chrono::seconds(10) };
    // Where each start of a browser tells how it went; none: nowhere.
    std::shared_ptr<BrowserStartRecord> last_start;
    ChatGptPageWaits page_waits;
    // What a transient failure's retry reads as the time when it judges
    // whether the rest of the deadline still holds another turn: the
    // steady clock when empty; a test gives the time it needs instead of
    // waiting for it.
    std::function<std::chrono::steady_clock::time_point()> retry_clock_for_testing;

    static ChatGptBridgeConfig from_environment(std::filesystem::path profile_dir,
        std::optional<std::filesystem::path> managed_browser, bool debug,
        platform::EnvironmentLookup const& environment = platform::process_environment());
};

// ZORVANE_CHATGPT_DEBUG_PORT, or 53911 when it is missing, invalid,
// overflowing or zero.
std::uint16_t configured_debug_port(platform::EnvironmentLookup const& environment = platform::process_environment());

// The directory a path sits in; none for a root or an empty path. A bare
// name sits in the empty path.
std::optional<std::filesystem::path> parent_directory(std::filesystem::path const& path);

// The chat site of a home address: "https://<authority>/", or
// "http://<authority>/" when the host is 127.0.0.1 or localhost (a test's
// page); the path must be empty or "/". None for anything else.
std::optional<ChatGptSite> chat_site_from_home_url(std::string_view address);

// A project address after trimming and dropping trailing "/", when it is
// "https://{host}/g/g-p-…/project"; none otherwise.
std::optional<std::string> accepted_project_url(std::string_view raw, std::string_view host);

}
