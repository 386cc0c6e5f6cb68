// The harness of the Xvfb shell tests: one real GtkShell for the whole
// program, built from the fixture asset table, with a command handler that
// answers the fixture page's calls and records its reports.
//
// The shell's loop owns the main thread; the tests run on a driver thread
// and reach the main thread only through `on_main`, which posts and waits
// (the driver may wait, the main thread never does).
#pragma once

#include "platform/linux/gtk_shell.h"
#include "support/wait_until.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace shell_test {

inline constexpr auto kPatience = std::chrono::seconds(30);

// The policy of the application's pages, as the application gives it.
inline constexpr std::string_view kPolicy
    = "default-src 'self'; connect-src ipc: http://ipc.localhost http://localhost:1420 ws://localhost:1420; "
      "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; script-src 'self'; object-src 'none'; "
      "base-uri 'self'; frame-ancestors 'none'";

// A record whose members are far from sorted: the status snapshot's keys
// in the order the application builds them, with the settings record
// nested under "settings". The command "ordered" answers it.
inline constexpr std::string_view kOrderedKeys[] = { "workerRunning", "workerReady", "engine", "engineAvailable", "modelLoaded",
    "modelAvailable", "sessionState", "latestResult", "message", "shortcutLabel", "shortcutRegistered", "shortcutMessage",
    "microphoneReady", "microphoneMessage", "captureMode", "recordingDurationSeconds", "recordingLevel", "liveAsr", "insertion",
    "settings", "dictionaryCount", "historyCount", "persistenceMessage", "textRefinerAvailable", "textRefinerMessage",
    "refinementProgress", "cancelAvailable", "escapeCancelRegistered", "overlayAction", "overlayActionAttached",
    "showRefinementProgressInOverlay" };
inline constexpr std::string_view kOrderedNestedKeys[] = { "autoLoadModel", "cleanupEnabled", "removeFillers", "fillerWords",
    "removeRepetitions", "spokenPunctuation", "textRefinerProvider", "codexModel", "codexReasoningEffort", "codexSpeed",
    "chatGptModel", "chatGptReasoningEffort", "chatGptBrowserDebug", "historyEnabled", "historyLimit", "shortcutBinding",
    "shortcutMode" };

platform::PageJson ordered_record();

struct Report {
    std::string label;
    std::string kind;
    nlohmann::json data;
};

class Harness {
public:
    static Harness& get();

    platform::ShellConfig config();
    void attach(platform::GtkShell& shell) { m_shell = &shell; }
    platform::GtkShell& shell() { return *m_shell; }

    template<typename Fn>
    auto on_main(Fn fn) -> decltype(fn())
    {
        using Result = decltype(fn());
        auto promise = std::make_shared<std::promise<Result>>();
        auto future = promise->get_future();
        m_shell->main_thread().post([promise, fn = std::move(fn)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                fn();
                promise->set_value();
            } else {
                promise->set_value(fn());
            }
        });
        return future.get();
    }

    // Waits until `count` reports of that kind came from that window.
    std::vector<Report> wait_for_reports(std::string const& label, std::string const& kind, std::size_t count = 1);
    std::vector<Report> reports(std::string const& label, std::string const& kind) const;

    std::vector<std::string> handler_threads() const;
    // The events the shell reported as handed to a page: "label event".
    std::vector<std::string> deliveries() const;

private:
    platform::Handled handle(platform::Invocation& invocation);

    platform::GtkShell* m_shell { nullptr };
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Report> m_reports;
    std::vector<std::string> m_handler_threads;
    std::vector<std::string> m_deliveries;
};

}
