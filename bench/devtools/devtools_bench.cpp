// The DevTools client against Debian's Chromium (headless, through the test
// wrapper): the start of a browser until its endpoint first answers the
// probe, a whole cold `connect_cancellable`, and one Runtime.evaluate round
// trip through our client against the same call through playwright-core's
// CDP session on the same page, in alternating rounds.
#include "core/child_process.h"
#include "core/sys.h"
#include "core/tcp.h"
#include "desktop/chatgpt_bridge/browser_launch.h"
#include "desktop/chatgpt_bridge/browser_version.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge.h"
#include "desktop/chatgpt_bridge/devtools_url.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Each launch run makes one probe sample and one connect sample, both from newly named
// directories.
constexpr int kLaunchRuns = 5;
constexpr int kRounds = 3;
constexpr int kCallsPerRound = 300;

// Sorts its own copy, so the caller's samples keep their order. An even count takes the upper of
// the two middle values: 1, 2, 3, 4 gives 3. No samples give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double millis_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Binding to port 0 makes the kernel pick an unused port. The listener is local to this function,
// so only the number is handed on for the browser to bind. Returns 0 if the bind fails.
std::uint16_t free_port()
{
    auto listener = core::TcpListener::bind_loopback(0);
    return listener ? listener->port() : 0;
}

// Every call picks a new port, and the profile lies under the given directory, so callers that
// pass different directories get browsers that share no profile.
desktop::ChatGptBridgeConfig config_in(std::filesystem::path const& directory)
{
    desktop::ChatGptBridgeConfig config;
    config.profile_dir = directory / "chatgpt-browser-profile";
    config.browser_override = ZORVANE_BROWSER_WRAPPER;
    config.system_browsers = {};
    config.debug_port = free_port();
    // The blank start page keeps a web site's loading time out of the figures, and its URL is the
    // one attach_blank_page looks for.
    config.site = { .host = "about:blank", .home_url = "about:blank" };
    return config;
}

// Spawn to the first probe that answers, with the launch's own 80 ms polls.
std::optional<double> launch_to_first_probe(std::filesystem::path const& directory, std::string const& user_agent)
{
    auto const port = free_port();
    auto const arguments = desktop::browser_launch_arguments({ .port = port, .profile_dir = directory / "profile", .headless = true,
        .user_agent = user_agent, .page = "about:blank" });
    auto const started = Clock::now();
    auto child = core::ChildProcess::spawn({ .program = ZORVANE_BROWSER_WRAPPER, .arguments = arguments,
        .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Discarded, .stderr_mode = core::Stdio::Discarded });
    if (!child)
        return std::nullopt;
    // The 30 s limit counts from before the spawn, so a slow process start uses up part of it.
    auto probed = desktop::read_devtools_url_cancellable(port, started + 30s, {});
    // The time is taken before the browser is killed, so its shutdown is not counted. The kill
    // comes before the probe's result is looked at, which means a failed probe does not leave the
    // browser running.
    double const took = millis_since(started);
    (void)child->kill_and_wait();
    if (!probed) {
        fmt::print(stderr, "devtools: {}\n", probed.error());
        return std::nullopt;
    }
    return took;
}

// The page target may not be listed yet when the connection is up, so the list is asked for up to
// 50 times with 100 ms pauses, about 5 s plus the commands' own time. A failed command gives up at
// once. The commands go without a session because they address the browser itself; the session id
// returned here is what later calls to the page need.
std::optional<std::string> attach_blank_page(desktop::CdpClient& client)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto targets = client.command(std::nullopt, "Target.getTargets", json::object(), Clock::now() + 5s);
        if (!targets)
            return std::nullopt;
        for (auto const& info : (*targets)["targetInfos"]) {
            if (info["type"] == "page" && info["url"] == "about:blank") {
                auto attached = client.command(std::nullopt, "Target.attachToTarget", { { "targetId", info["targetId"] }, { "flatten", true } }, Clock::now() + 5s);
                if (!attached)
                    return std::nullopt;
                return (*attached)["sessionId"].get<std::string>();
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// Returns one time in microseconds per call. One failed or wrong answer discards all samples, so
// the caller recognises failure by an empty vector.
std::vector<double> our_round_trips(desktop::CdpClient& client, std::string const& session, int count)
{
    std::vector<double> samples;
    samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto const started = Clock::now();
        auto value = client.evaluate(session, "1 + 1", started + 5s);
        // Taken before the value is compared, so the check is not part of the sample.
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
        if (!value || *value != 2) {
            fmt::print(stderr, "devtools: evaluate failed: {}\n", value ? value->dump() : value.error());
            return {};
        }
    }
    return samples;
}

// Runs the Node script against the browser listening on this port and returns the median the
// script itself reports, so the start of Node is not in the figure. Its errors go straight to the
// terminal, apart from the JSON read from standard output.
std::optional<double> playwright_median(std::uint16_t port, int count)
{
    auto child = core::ChildProcess::spawn({ .program = ZORVANE_NODE,
        .arguments = { ZORVANE_PLAYWRIGHT_SCRIPT, ZORVANE_FRONTEND_DIR, fmt::format("http://127.0.0.1:{}", port), "about:blank", std::to_string(count) },
        .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Piped, .stderr_mode = core::Stdio::Inherited });
    if (!child)
        return std::nullopt;
    core::Fd output = child->take_stdout();
    std::string text;
    std::array<char, 4096> chunk {};
    // The pipe is drained to its end before wait(): a child blocked on a full pipe would never
    // exit. A read of 0 bytes is the end of the output; a read error also stops the loop.
    for (;;) {
        auto count_read = core::sys::read(output.get(), chunk);
        if (!count_read || *count_read == 0)
            break;
        text.append(chunk.data(), *count_read);
    }
    auto status = child->wait();
    if (!status || !status->success())
        return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so fails the check below.
    auto parsed = json::parse(text, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("median_us"))
        return std::nullopt;
    return parsed["median_us"].get<double>();
}

}

int main()
{
    // Exits with 0, so a machine without Chromium counts as skipped, not as failed.
    if (!std::filesystem::exists("/usr/bin/chromium")) {
        fmt::print("devtools: skipped, /usr/bin/chromium is not installed\n");
        return 0;
    }
    // An unset and an empty TMPDIR both fall back to /tmp.
    char const* base = std::getenv("TMPDIR");
    auto scratch = core::sys::mkdtemp(std::string(base && *base ? base : "/tmp") + "/zorvane-bench-devtools-XXXXXX");
    if (!scratch) {
        fmt::print(stderr, "devtools: {}\n", scratch.error().text());
        return 1;
    }
    std::filesystem::path const root = *scratch;
    int status = 0;

    // Asked for once, ahead of the loop, so that finding the user agent is not part of the launch
    // times.
    auto const user_agent = desktop::browser_user_agent(ZORVANE_BROWSER_WRAPPER, 10s).value_or("bench");
    std::vector<double> probes;
    std::vector<double> connects;
    for (int run = 0; run < kLaunchRuns; ++run) {
        if (auto took = launch_to_first_probe(root / fmt::format("launch-{}", run), user_agent))
            probes.push_back(*took);
        // A directory and port of its own make each connect a cold one. The configuration is built
        // before the clock starts.
        desktop::ChatGptBridge bridge(config_in(root / fmt::format("connect-{}", run)));
        auto const started = Clock::now();
        auto client = bridge.connect_cancellable(started + 30s, false, {});
        if (client)
            connects.push_back(millis_since(started));
        else
            fmt::print(stderr, "devtools: {}\n", client.error());
    }
    // The printed count is that of the successful runs, which can be below kLaunchRuns; failed
    // launches are left out and do not change the exit status.
    fmt::print("devtools: browser start to first answering probe, median of {}: {:.0f} ms\n", probes.size(), median(probes));
    fmt::print("devtools: cold connect_cancellable (version run, launch, probe, connect), median of {}: {:.0f} ms\n", connects.size(), median(connects));

    {
        // The enclosing block destroys the bridge before remove_all deletes the directory that
        // holds its profile.
        desktop::ChatGptBridge bridge(config_in(root / "round-trip"));
        auto client = bridge.connect_cancellable(Clock::now() + 30s, false, {});
        auto const session = client ? attach_blank_page(*client) : std::nullopt;
        if (!client || !session) {
            fmt::print(stderr, "devtools: no page to evaluate in{}\n", client ? "" : ": " + client.error());
            status = 1;
        } else {
            (void)our_round_trips(*client, *session, 20);
            std::vector<double> ours;
            std::vector<double> theirs;
            // The two clients take turns, so a slow drift in the machine's load falls on both and
            // not on one alone.
            for (int round = 0; round < kRounds; ++round) {
                auto samples = our_round_trips(*client, *session, kCallsPerRound);
                if (samples.empty()) {
                    status = 1;
                    break;
                }
                ours.push_back(median(samples));
                // Uses the port of the bridge's own browser, so both clients measure against the
                // same process.
                auto playwright = playwright_median(*bridge.port, kCallsPerRound);
                if (!playwright) {
                    fmt::print(stderr, "devtools: the playwright-core run failed\n");
                    status = 1;
                    break;
                }
                theirs.push_back(*playwright);
                fmt::print("devtools: round {}: ours {:.0f} us, playwright-core {:.0f} us\n", round + 1, ours.back(), theirs.back());
            }
            // A round that broke off can leave ours one entry longer than theirs; the summary is
            // then withheld.
            if (status == 0) {
                // A median of the rounds' medians: ours of 110, 100 and 120 us gives 110, and
                // against 100 us the ratio is 1.10.
                double const ratio = median(ours) / median(theirs);
                fmt::print("devtools: Runtime.evaluate round trip, median of {} rounds of {}: ours {:.0f} us, playwright-core {:.0f} us, ratio {:.2f} (target <= 1.2)\n",
                    kRounds, kCallsPerRound, median(ours), median(theirs), ratio);
            }
        }
    }

    // With an error code remove_all does not throw for a file it cannot delete, and the exit
    // status stays that of the measurements.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
