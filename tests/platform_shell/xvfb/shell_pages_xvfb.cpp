// The fixture page in both windows: the page bridge, events to one window
// or all, the content-security policy, and navigation.
#include "platform_shell/xvfb/shell_harness.h"

#include "platform/linux/asset_scheme_csp.h"
#include "platform/linux/webkit_bridge_script.h"
#include "zorvane_assets/shell_fixture_assets.h"

#include <algorithm>
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace shell_test {
namespace {

using nlohmann::json;
using testing::ElementsAre;

json ready_results(std::string const& label)
{
    auto ready = Harness::get().wait_for_reports(label, "ready");
    if (ready.empty())
        return json();
    return ready.front().data;
}

std::vector<json> event_payloads(std::string const& label)
{
    std::vector<json> payloads;
    for (auto const& report : Harness::get().reports(label, "event"))
        payloads.push_back(report.data["payload"]);
    return payloads;
}

// What the page reports for ordered_record(): its member names and those
// of its nested record, in the order JSON.parse gave them.
json ordered_keys_as_built()
{
    json top = json::array();
    for (auto key : kOrderedKeys)
        top.push_back(key);
    json nested = json::array();
    for (auto key : kOrderedNestedKeys)
        nested.push_back(key);
    return { { "top", top }, { "nested", nested } };
}

// The names of the processes this program started ("WebKitWebProces" is
// the web process: the kernel keeps 15 bytes of a name).
std::vector<std::string> child_process_names()
{
    std::vector<std::string> names;
    std::error_code failure;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", failure)) {
        auto const pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto const close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        int parent = -1;
        rest >> state >> parent;
        if (parent != ::getpid())
            continue;
        auto const open = text.find('(');
        names.push_back(text.substr(open + 1, close - open - 1));
    }
    return names;
}

class ShellPages : public testing::TestWithParam<std::string> { };

TEST_P(ShellPages, bridge_answers_invoke_and_tells_the_label)
{
    auto const label = GetParam();
    auto results = ready_results(label);
    ASSERT_FALSE(results.is_null()) << "the page in \"" << label << "\" never reported";

    EXPECT_EQ(results["label"], label);
    EXPECT_EQ(results["frozen"], true);
    EXPECT_EQ(results["echo"], json({ { "resolved", { { "label", label }, { "args", { { "text", "你好" }, { "n", 5 } } }, { "thread", "zorvane-command" } } } }));
    EXPECT_EQ(results["noArgs"]["resolved"]["args"], json::object());
    EXPECT_EQ(results["later"], json({ { "resolved", "later" } }));
    EXPECT_EQ(results["stylesheet"], "rgb(1, 2, 3)");
    EXPECT_EQ(results["icon"], 16);
    EXPECT_EQ(results["iconEncoded"], 16);
    EXPECT_EQ(results["missing"], "error");

    struct Rejection {
        char const* call;
        char const* text;
    };
    for (auto const& [call, text] : {
             Rejection { "fail", "出错了：测试" },
             Rejection { "drop", "command drop ended without a reply" },
             Rejection { "badArgs", "the arguments of command echo must be a JSON object" },
             Rejection { "notGranted", "command not_granted not found" },
             Rejection { "notHandled", "command not_handled not found" },
         }) {
        SCOPED_TRACE(call);
        EXPECT_EQ(results[call], json({ { "rejected", text }, { "type", "string" } }));
    }
}

TEST_P(ShellPages, reply_members_reach_the_page_in_the_order_they_were_built)
{
    auto const label = GetParam();
    auto results = ready_results(label);
    ASSERT_FALSE(results.is_null());
    ASSERT_FALSE(std::ranges::is_sorted(kOrderedKeys)) << "sorted keys would not tell the orders apart";
    EXPECT_EQ(results["orderedKeys"], ordered_keys_as_built());
}

TEST_P(ShellPages, inline_script_is_blocked_by_the_served_policy)
{
    auto const label = GetParam();
    ASSERT_FALSE(ready_results(label).is_null());
    auto violations = Harness::get().wait_for_reports(label, "csp-violation");
    ASSERT_FALSE(violations.empty());

    auto const& assets = zorvane_test::fixture_assets();
    auto const expected = platform::served_page_policy(kPolicy, assets.global_script_hashes, assets.hashes_for_page("/index.html"));
    for (auto const& violation : violations) {
        EXPECT_THAT(violation.data["directive"].get<std::string>(), testing::StartsWith("script-src"));
        EXPECT_EQ(violation.data["policy"], expected);
    }
    EXPECT_THAT(expected, testing::HasSubstr("script-src 'self' 'sha256-"));
    EXPECT_TRUE(Harness::get().reports(label, "inline-script-ran").empty());
}

INSTANTIATE_TEST_SUITE_P(BothWindows, ShellPages, testing::Values("main", "overlay"));

TEST(ShellProcesses, both_pages_share_one_web_process)
{
    ASSERT_FALSE(ready_results("main").is_null());
    ASSERT_FALSE(ready_results("overlay").is_null());
    auto const names = child_process_names();
    EXPECT_EQ(std::ranges::count(names, std::string("WebKitWebProces")), 1) << testing::PrintToString(names);
}

// One process, two pages: what a script leaves in one page's globals is not
// in the other's.
TEST(ShellProcesses, pages_in_one_process_keep_their_globals_apart)
{
    auto& harness = Harness::get();
    auto& shell = harness.shell();
    ASSERT_FALSE(ready_results("main").is_null());
    ASSERT_FALSE(ready_results("overlay").is_null());
    ASSERT_TRUE(harness.on_main([&] { return shell.run_javascript_for_testing("main", "window.leftByMain = 'main';"); }));
    for (auto const* label : { "main", "overlay" }) {
        ASSERT_TRUE(harness.on_main([&] {
            return shell.run_javascript_for_testing(label,
                "window.__ZORVANE__.invoke('report', { kind: 'globals', data: { label: window.__ZORVANE__.label, seen: typeof window.leftByMain } });");
        }));
    }
    auto main = harness.wait_for_reports("main", "globals");
    auto overlay = harness.wait_for_reports("overlay", "globals");
    ASSERT_EQ(main.size(), 1u);
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(main[0].data, json({ { "label", "main" }, { "seen", "string" } }));
    EXPECT_EQ(overlay[0].data, json({ { "label", "overlay" }, { "seen", "undefined" } }));
}

TEST(ShellCommands, run_on_one_serial_command_thread)
{
    ASSERT_FALSE(ready_results("main").is_null());
    ASSERT_FALSE(ready_results("overlay").is_null());
    for (auto const& thread : Harness::get().handler_threads())
        EXPECT_EQ(thread, "zorvane-command");
}

TEST(ShellEvents, reach_the_windows_they_are_sent_to)
{
    auto& harness = Harness::get();
    ASSERT_FALSE(ready_results("main").is_null());
    ASSERT_FALSE(ready_results("overlay").is_null());
    auto& shell = harness.shell();

    ASSERT_TRUE(shell.emit_to("overlay", "test://ping", { { "n", 1 } }));
    ASSERT_TRUE(shell.emit_to("main", "test://ping", { { "n", 2 } }));
    ASSERT_TRUE(shell.emit("test://ping", { { "n", 3 } }));
    ASSERT_TRUE(shell.emit("test://nobody-listens", { { "n", 0 } }));
    EXPECT_FALSE(shell.emit_to("sidebar", "test://ping", { { "n", 9 } }));

    // Events reach a page in the order they were emitted, so once the last
    // one has arrived an event meant for the other window would be there.
    harness.wait_for_reports("main", "event", 2);
    harness.wait_for_reports("overlay", "event", 2);
    EXPECT_THAT(event_payloads("main"), ElementsAre(json({ { "n", 2 } }), json({ { "n", 3 } })));
    EXPECT_THAT(event_payloads("overlay"), ElementsAre(json({ { "n", 1 } }), json({ { "n", 3 } })));
    auto const first = harness.reports("main", "event").front().data;
    EXPECT_EQ(first["event"], "test://ping");
}

TEST(ShellEvents, payload_members_reach_the_page_in_the_order_they_were_built)
{
    auto& harness = Harness::get();
    ASSERT_FALSE(ready_results("main").is_null());
    ASSERT_FALSE(ready_results("overlay").is_null());
    ASSERT_TRUE(harness.shell().emit("test://ordered", ordered_record()));
    for (auto const* label : { "main", "overlay" }) {
        auto reports = harness.wait_for_reports(label, "ordered-keys");
        ASSERT_EQ(reports.size(), 1u) << label;
        EXPECT_EQ(reports[0].data, ordered_keys_as_built()) << label;
    }
}

TEST(ShellEvents, the_observer_hears_of_each_event_a_listening_page_was_handed)
{
    auto& harness = Harness::get();
    ASSERT_FALSE(ready_results("main").is_null());
    ASSERT_FALSE(ready_results("overlay").is_null());
    auto const before = harness.deliveries().size();
    auto const main_events = harness.reports("main", "event").size();
    auto const overlay_events = harness.reports("overlay", "event").size();
    ASSERT_TRUE(harness.shell().emit_to("main", "test://ping", { { "n", 4 } }));
    ASSERT_TRUE(harness.shell().emit("test://nobody-listens", { { "n", 0 } }));
    ASSERT_TRUE(harness.shell().emit_to("overlay", "test://ping", { { "n", 5 } }));
    harness.wait_for_reports("main", "event", main_events + 1);
    harness.wait_for_reports("overlay", "event", overlay_events + 1);
    auto const deliveries = harness.deliveries();
    EXPECT_THAT(std::vector<std::string>(deliveries.begin() + std::ptrdiff_t(before), deliveries.end()),
        ElementsAre("main test://ping", "overlay test://ping"));
}

TEST(ShellEvents, payload_with_invalid_utf8_is_repaired)
{
    auto& harness = Harness::get();
    ASSERT_FALSE(ready_results("main").is_null());
    auto const before = harness.reports("main", "event").size();
    ASSERT_TRUE(harness.shell().emit_to("main", "test://ping", { { "text", std::string("ok\xff") } }));
    auto events = harness.wait_for_reports("main", "event", before + 1);
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().data["payload"]["text"], "ok\xEF\xBF\xBD");
}

TEST(ShellEvents, unlisten_stops_delivery_in_the_shell_too)
{
    auto& harness = Harness::get();
    ASSERT_FALSE(ready_results("main").is_null());
    EXPECT_TRUE(harness.on_main([&] { return harness.shell().is_listening_for_testing("main", "test://once"); }));
    ASSERT_TRUE(harness.shell().emit_to("main", "test://once", "first"));
    ASSERT_TRUE(harness.shell().emit_to("main", "test://once", "second"));
    auto once = harness.wait_for_reports("main", "once");
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(once[0].data, json({ { "count", 1 }, { "payload", "first" } }));
    EXPECT_TRUE(test_support::wait_until([&] { return !harness.on_main([&] { return harness.shell().is_listening_for_testing("main", "test://once"); }); }, kPatience));
}

// What a script called in a page answers, handed over on the main thread.
core::ErrorOr<std::string> call_in_page(std::string const& label, std::string const& body)
{
    auto& harness = Harness::get();
    auto answer = std::make_shared<std::promise<core::ErrorOr<std::string>>>();
    auto future = answer->get_future();
    harness.on_main([&] {
        harness.shell().call_javascript_for_testing(label, body, [answer](core::ErrorOr<std::string> result) { answer->set_value(std::move(result)); });
    });
    if (future.wait_for(kPatience) != std::future_status::ready)
        return std::unexpected(core::Error::message("no answer"));
    return future.get();
}

TEST(ShellScripts, a_called_script_answers_what_it_resolves_to_or_what_it_threw)
{
    ASSERT_FALSE(ready_results("main").is_null());
    struct Case {
        char const* label;
        char const* body;
        std::optional<std::string> value;
        std::string error_part;
    };
    for (auto const& c : {
             Case { "main", "return 1 + 1;", "2", "" },
             Case { "main", "return await new Promise((resolve) => setTimeout(() => resolve({ label: window.__ZORVANE__.label, list: [1, 'x'] }), 10));",
                 R"({"label":"main","list":[1,"x"]})", "" },
             Case { "overlay", "return window.__ZORVANE__.label;", R"("overlay")", "" },
             Case { "overlay", "return [window.__ZORVANE__.platform, Object.isFrozen(window.__ZORVANE__)];", R"(["linux",true])", "" },
             Case { "main", "return;", "null", "" },
             Case { "main", "throw new Error('broken on purpose');", std::nullopt, "broken on purpose" },
             Case { "main", "return await Promise.reject(new Error('refused on purpose'));", std::nullopt, "refused on purpose" },
             Case { "nowhere", "return 1;", std::nullopt, "no window is labelled \"nowhere\"" },
         }) {
        auto answer = call_in_page(c.label, c.body);
        if (c.value) {
            ASSERT_TRUE(answer) << c.body << ": " << answer.error().text();
            EXPECT_EQ(json::parse(*answer, nullptr, false), json::parse(*c.value)) << c.body << " answered " << *answer;
        } else {
            ASSERT_FALSE(answer) << c.body << " answered " << *answer;
            EXPECT_NE(answer.error().text().find(c.error_part), std::string::npos) << c.body << ": " << answer.error().text();
        }
    }
}

// A frame in an app page, even one of the app's own pages (which the
// navigation guard lets through), is refused by the served policy: it
// stays empty.
TEST(ShellFrames, no_frame_loads_in_an_app_page)
{
    ASSERT_FALSE(ready_results("main").is_null());
    for (auto const* source : { "zorvane://localhost/index.html?framed", "data:text/html,<p>framed</p>" }) {
        SCOPED_TRACE(source);
        auto const body = fmt::format(R"JS(
const source = {};
// Caught first, so the page's own report of violations never sees it.
const refused = new Promise((resolve) => {{
  const seen = (event) => {{
    if (event.effectiveDirective !== "frame-src") return;
    event.stopImmediatePropagation();
    window.removeEventListener("securitypolicyviolation", seen, true);
    resolve(event.violatedDirective);
  }};
  window.addEventListener("securitypolicyviolation", seen, true);
}});
const frame = document.createElement("iframe");
frame.src = source;
document.body.append(frame);
const outcome = await Promise.race([refused, new Promise((resolve) => setTimeout(() => resolve("not refused"), 10000))]);
let href = null;
try {{ href = frame.contentWindow.location.href; }} catch (error) {{ href = "unreadable"; }}
frame.remove();
return {{ outcome, href }};
)JS",
            json(source).dump());
        auto answer = call_in_page("main", body);
        ASSERT_TRUE(answer) << answer.error().text();
        auto const result = json::parse(*answer, nullptr, false);
        EXPECT_THAT(result["outcome"].get<std::string>(), testing::StartsWith("frame-src")) << *answer;
        EXPECT_NE(result["href"], source) << *answer;
    }
}

// Only the bridge script of the main frame holds the window's token; a
// message posted past it (by a page script, with a made-up token, or from
// another frame's own message handler) reaches no command.
TEST(ShellBridge, a_message_not_from_the_main_frames_bridge_is_refused)
{
    auto& harness = Harness::get();
    ASSERT_FALSE(ready_results("main").is_null());
    struct Case {
        char const* what;
        char const* body;
    };
    for (auto const& c : {
             Case { "posted by a page script", R"JS(
return await window.webkit.messageHandlers.zorvane.postMessage({ command: "report", args: { kind: "forged", data: 1 } });)JS" },
             Case { "with a made-up token", R"JS(
return await window.webkit.messageHandlers.zorvane.postMessage({ command: "report", args: { kind: "forged", data: 2 }, token: "0".repeat(64) });)JS" },
             Case { "with a token of another type", R"JS(
return await window.webkit.messageHandlers.zorvane.postMessage({ command: "report", args: { kind: "forged", data: 3 }, token: { length: 64 } });)JS" },
             Case { "from another frame", R"JS(
const frame = document.createElement("iframe");
document.body.append(frame);
try {
  const handlers = frame.contentWindow.webkit && frame.contentWindow.webkit.messageHandlers;
  if (!handlers || !handlers.zorvane) return JSON.stringify({ ok: false, error: "no handler in the frame" });
  return await handlers.zorvane.postMessage({ command: "report", args: { kind: "forged", data: 4 } });
} finally {
  frame.remove();
})JS" },
         }) {
        SCOPED_TRACE(c.what);
        auto answer = call_in_page("main", c.body);
        ASSERT_TRUE(answer) << answer.error().text();
        auto const envelope = json::parse(json::parse(*answer, nullptr, false).get<std::string>(), nullptr, false);
        EXPECT_EQ(envelope, json({ { "ok", false }, { "error", "commands are accepted only from the bridge of the app's own page" } })) << *answer;
    }

    // The page's own scripts cannot read the token either.
    auto hidden = call_in_page("main", R"JS(
return { token: typeof window.__zorvane_bridge_token__, names: Object.getOwnPropertyNames(window).filter((name) => name.includes("token")) };)JS");
    ASSERT_TRUE(hidden) << hidden.error().text();
    EXPECT_EQ(json::parse(*hidden, nullptr, false), json({ { "token", "undefined" }, { "names", json::array() } }));

    // The bridge itself still works, and nothing forged arrived before it.
    ASSERT_TRUE(harness.on_main([&] {
        return harness.shell().run_javascript_for_testing("main", "window.__ZORVANE__.invoke('report', { kind: 'genuine', data: 5 });");
    }));
    EXPECT_EQ(harness.wait_for_reports("main", "genuine").size(), 1u);
    EXPECT_TRUE(harness.reports("main", "forged").empty());
}

// Runs last among the page tests: it reloads the page in "main".
TEST(ShellNavigation, leaving_the_app_pages_is_refused)
{
    auto& harness = Harness::get();
    auto& shell = harness.shell();
    ASSERT_FALSE(ready_results("main").is_null());

    // WebKit itself refuses file addresses (the address a dropped file
    // would load) and windows opened without a user gesture; every other
    // address is refused by the shell's navigation guard.
    auto const refused_before = harness.on_main([&] { return shell.refused_navigations_for_testing("main"); });
    for (auto const* script : {
             "location.href = 'file:///etc/hostname';",
             "window.open('https://example.invalid/');",
             "location.href = 'https://example.invalid/';",
         }) {
        ASSERT_TRUE(harness.on_main([&] { return shell.run_javascript_for_testing("main", script); }));
    }
    EXPECT_TRUE(test_support::wait_until([&] { return harness.on_main([&] { return shell.refused_navigations_for_testing("main"); }) > refused_before; }, kPatience));
    ASSERT_TRUE(harness.on_main([&] {
        return shell.run_javascript_for_testing("main", "window.__ZORVANE__.invoke('report', { kind: 'still-here', data: location.href });");
    }));
    auto still_here = harness.wait_for_reports("main", "still-here");
    ASSERT_EQ(still_here.size(), 1u);
    EXPECT_EQ(still_here[0].data, "zorvane://localhost/index.html");

    // Another page of the app's own origin is fine, and starts afresh.
    ASSERT_TRUE(harness.on_main([&] { return shell.run_javascript_for_testing("main", "location.href = 'zorvane://localhost/index.html?again';"); }));
    EXPECT_EQ(harness.wait_for_reports("main", "ready", 2).size(), 2u);
    EXPECT_EQ(harness.on_main([&] { return shell.page_uri_for_testing("main"); }), "zorvane://localhost/index.html?again");
}

}
}
