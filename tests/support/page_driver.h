// PageDriver: a test's hand in one window's page of the real application
// on a GtkShell. It runs scripts in the page as a user's clicks and typing
// and reads back what the page shows, the way the user would see it.
//
// The shell's loop owns the main thread; a PageDriver is used from the
// test's driver thread and reaches the page through posts to the main
// thread that it waits for (the main thread itself never waits).
#pragma once

#include "core/channel.h"
#include "platform/linux/gtk_shell.h"
#include "support/main_thread_call.h"
#include "support/wait_until.h"

#include <chrono>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace test_support {

inline constexpr auto kPageStepLimit = std::chrono::seconds(60);

// What every page script starts with: wait for something (about as long as
// a step may take), find a button by its whole text or the first enabled
// one that holds a text, type into a field as the keyboard would, let the
// page render, open a tab.
inline constexpr char const* kPagePrelude = R"JS(
const until = async (find, what) => {
  for (let i = 0; i < 2400; i++) {
    const found = find();
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error("not found: " + what);
};
const button = (text, root) => () => [...(root || document).querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const enabledButton = (text) => () => [...document.querySelectorAll("button")].find((b) => b.textContent.includes(text) && !b.disabled);
const type = (input, value) => { input.value = value; input.dispatchEvent(new Event("input", { bubbles: true })); };
const settle = () => new Promise((resolve) => setTimeout(resolve, 100));
const tab = async (key) => { (await until(() => document.querySelector(`[data-tab="${key}"]`), key)).click(); await settle(); };
)JS";

class PageDriver {
public:
    explicit PageDriver(platform::GtkShell& shell, std::string label = std::string(platform::kMainWindowLabel))
        : m_shell(shell)
        , m_label(std::move(label))
    {
    }

    platform::GtkShell& shell() const { return m_shell; }

    template<typename Fn>
    auto on_main(Fn fn) -> decltype(fn())
    {
        return call_on_main_thread(m_shell, std::move(fn), kPageStepLimit);
    }

    // Whether the page came to listen for `event`, within the patience of
    // a start on a loaded machine.
    bool wait_for_listener(std::string_view event)
    {
        return wait_until([&] { return on_main([&] { return m_shell.is_listening_for_testing(m_label, event); }); }, std::chrono::seconds(120));
    }
    // The page has taken over its first status and follows the events.
    bool wait_for_page() { return wait_for_listener("zorvane://status"); }

    // Runs `body`, after the prelude, as the body of an async function in
    // the page: what it returns, as JSON, or the text of what it threw.
    std::expected<nlohmann::json, std::string> ask(std::string const& body)
    {
        auto [reply, answer] = core::make_reply_channel<core::ErrorOr<std::string>>();
        auto shared = std::make_shared<decltype(reply)>(std::move(reply));
        m_shell.main_thread().post([shell = &m_shell, label = m_label, script = std::string(kPagePrelude) + body, shared] {
            shell->call_javascript_for_testing(label, script, [shared](core::ErrorOr<std::string> result) { (void)std::move(*shared).send(std::move(result)); });
        });
        // Longer than the prelude's own waits, so a missing element is
        // reported by the page's text.
        auto got = answer.recv_timeout(kPageStepLimit + std::chrono::seconds(30));
        if (!got)
            return std::unexpected("the page did not answer the script");
        if (!*got)
            return std::unexpected(got->error().text());
        auto value = nlohmann::json::parse(**got, nullptr, false);
        if (value.is_discarded())
            return std::unexpected("the page answered what is not JSON: " + **got);
        return value;
    }

    // The same for a script whose answer does not matter; what it threw
    // fails the test.
    void run(std::string const& body)
    {
        auto done = ask(body);
        EXPECT_TRUE(done) << done.error();
    }

    // Clicks the first enabled button whose text holds `text`, once there
    // is one.
    void click(std::string const& text)
    {
        run("(await until(enabledButton(" + nlohmann::json(text).dump() + "), " + nlohmann::json(text).dump() + ")).click();");
    }

private:
    platform::GtkShell& m_shell;
    std::string m_label;
};

}
