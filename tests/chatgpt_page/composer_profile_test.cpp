// The composer profile in Debian's Chromium against the fake chat site's
// model picker: applied, already applied, the English labels, the missing
// pieces, and the bridge's once-per-page rule.
#include "desktop/records/result.h"
#include "shared_browser.h"

#include "desktop/chatgpt_bridge/composer_profile.h"
#include "desktop/chatgpt_bridge/page_readiness.h"

#include "core/tcp.h"

#include <algorithm>

namespace desktop {
namespace {

using nlohmann::json;

// Checks that a model and an effort are chosen in the fake site's picker, first through the page
// script alone and then through the bridge that decides when to run it. Each browser case sets a
// scenario where it needs one, opens a page, applies a profile, and then compares two records: the
// profile the site stored and the events the page logged. The events tell a real change from a
// mere read, which the stored profile cannot. The browser and its bridge are shared, so cases that
// depend on the bridge's flags set them first. The last test needs no browser and checks what the
// bridge remembers when none can be started.
class ComposerProfile : public ChatPage {
protected:
    Result<void> apply(std::string const& session, std::string const& model, std::string const& effort)
    {
        return apply_composer_profile_script(*client, session, model, effort, in(60s), {}, shared_bridge().config.page_waits);
    }

    json stored_profile() { return site.state()["profile"]; }

    std::size_t count_events(json const& events, std::string_view kind)
    {
        return static_cast<std::size_t>(std::ranges::count_if(events, [&](json const& event) { return event["kind"] == kind; }));
    }

    bool picker_open(std::string const& session)
    {
        // A failed evaluation would not compare equal to true, so only a definite answer from the
        // page counts as open.
        return eval(session, "document.querySelector('[data-testid=\"composer-intelligence-picker-content\"]') !== null") == true;
    }
};

TEST_F(ComposerProfile, TheModelAndEffortAreChosenAndThePickerClosedByItsOwnHandler)
{
    ASSERT_TRUE(site.set_scenario({ { "profile", { { "model", "GPT-5.5" }, { "effort", "中" } } } }));
    auto const session = open("/");
    auto applied = apply(session, "GPT-5.6 Sol", "极速");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(stored_profile(), (json { { "model", "GPT-5.6 Sol" }, { "effort", "极速" } }));
    EXPECT_FALSE(picker_open(session));
    auto const events = page_events(session);
    // Two settings are changed, and each takes one click on its row and one on an option, hence
    // two of both.
    EXPECT_EQ(count_events(events, "rowClick"), 2u) << events.dump();
    EXPECT_EQ(count_events(events, "optionClick"), 2u) << events.dump();
    // Each close the page logged must have come through the menu's own handler; the Escape
    // fallback has its own test below.
    for (auto const& event : events) {
        if (event["kind"] == "pickerClosed") {
            EXPECT_EQ(event["via"], "handler") << events.dump();
        }
    }
}

TEST_F(ComposerProfile, AProfileAlreadyShownIsOnlyReadBack)
{
    ASSERT_TRUE(site.set_scenario({ { "profile", { { "model", "GPT-5.6 Sol" }, { "effort", "极速" } } } }));
    auto const session = open("/");
    auto applied = apply(session, "GPT-5.6 Sol", "极速");
    ASSERT_TRUE(applied) << applied.error();
    auto const events = page_events(session);
    // No row was clicked, so nothing was chosen again, yet the advanced part was opened at least
    // once: the current values are read from the picker itself.
    EXPECT_EQ(count_events(events, "rowClick"), 0u) << events.dump();
    EXPECT_GE(count_events(events, "advancedOpened"), 1u) << events.dump();
    EXPECT_FALSE(picker_open(session));
}

TEST_F(ComposerProfile, EnglishLabelsAndTheOtherNamesOfAnEffortAreAccepted)
{
    // The labels asked for are not the ones shown. "GPT-5.6 Sol" must match the option "5.6 Sol",
    // and "极高" must match "Extra High"; the site then stores its own wording.
    ASSERT_TRUE(site.set_scenario({
        { "picker", { { "english", true }, { "models", { "5.6 Sol", "GPT-5.5", "o3" } }, { "efforts", { "Instant", "Medium", "High", "Extra High", "Pro" } } } },
        { "profile", { { "model", "GPT-5.5" }, { "effort", "Instant" } } },
    }));
    auto const session = open("/");
    auto applied = apply(session, "GPT-5.6 Sol", "极高");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(stored_profile(), (json { { "model", "5.6 Sol" }, { "effort", "Extra High" } }));
}

TEST_F(ComposerProfile, AnEscapeClosesThePickerWhenTheMenuHasNoHandler)
{
    ASSERT_TRUE(site.set_scenario({ { "picker", { { "dismiss", "escape" } } } }));
    auto const session = open("/");
    auto applied = apply(session, "o3", "Pro");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(stored_profile(), (json { { "model", "o3" }, { "effort", "Pro" } }));
    EXPECT_FALSE(picker_open(session));
}

TEST_F(ComposerProfile, MissingPiecesFailWithTheScriptsMessageAndLeaveThePickerClosed)
{
    struct Case {
        json scenario;
        char const* model;
        char const* message;
    };
    // Each case breaks one step: the model is not offered, the choice does not stick, there is no
    // trigger to open the picker, or the picker cannot be closed.
    Case const cases[] = {
        { { { "picker", { { "models", { "GPT-5.6 Sol", "GPT-5.5" } } } } }, "o3", "missing requested profile option" },
        { { { "picker", { { "sticky", true } } } }, "GPT-5.6 Sol", "profile option was not applied" },
        { { { "picker", { { "trigger", false } } } }, "GPT-5.6 Sol", "missing composer profile trigger" },
        { { { "picker", { { "dismiss", "none" } } } }, "GPT-5.6 Sol", "could not close composer profile picker" },
    };
    for (auto const& c : cases) {
        ASSERT_TRUE(site.set_scenario(c.scenario));
        auto const session = open("/");
        auto applied = apply(session, c.model, "极速");
        // A fatal check ends the whole test, so the message is printed to tell which case it was.
        ASSERT_FALSE(applied) << c.message;
        EXPECT_TRUE(applied.error().starts_with("ChatGPT 页面脚本执行失败：{")) << applied.error();
        EXPECT_NE(applied.error().find(c.message), std::string::npos) << applied.error();
        // A scenario that does not set "dismiss" counts as "handler". Only the "none" case is left
        // out, since its picker cannot be closed at all. Reading "picker" from a const object
        // requires the key to exist, so each case must have one.
        if (c.scenario["picker"].value("dismiss", "handler") != "none") {
            EXPECT_FALSE(picker_open(session)) << c.message;
        }
    }
}

TEST_F(ComposerProfile, TheBridgeAppliesItOncePerPageLoadBeforeTheFirstMessage)
{
    auto& bridge = shared_bridge();
    auto const session = open("/");
    // Counts afresh at each call, so the numbers before and after a step can be compared.
    auto const opened = [&] { return count_events(page_events(session), "pickerOpened"); };

    auto first = bridge.ensure_profile_before_first_message(*client, session, in(60s), {});
    ASSERT_TRUE(first) << first.error();
    // No labels were passed in: these are the ones the bridge itself holds.
    EXPECT_EQ(stored_profile(), (json { { "model", "GPT-5.6 Sol" }, { "effort", "极速" } }));
    ASSERT_TRUE(bridge.profile_marker);
    // The marker identifies one page load. While it matches the current document, the bridge
    // treats the profile as already applied there.
    EXPECT_EQ(bridge.profile_marker, page_document_marker(*client, session, in(60s)));
    auto const after_first = opened();
    EXPECT_GE(after_first, 1u);

    // The same page load: nothing touched.
    ASSERT_TRUE(bridge.ensure_profile_before_first_message(*client, session, in(60s), {}));
    // Compared with the earlier count and not with 1, because a single application may open the
    // picker more than once.
    EXPECT_EQ(opened(), after_first);

    // A message went out through this browser: never again, even on a
    // new page.
    bridge.message_sent = true;
    // A different page load has a different marker, so the marker alone would call for applying
    // the profile again. Only message_sent holds it back.
    auto const other = open("/c/other");
    ASSERT_TRUE(bridge.ensure_profile_before_first_message(*client, other, in(60s), {}));
    EXPECT_EQ(count_events(page_events(other), "pickerOpened"), 0u);

    // Before any message, a new page load applies it again; a failure
    // names both labels and leaves the marker.
    bridge.message_sent = false;
    bridge.model_label = "o3";
    // The bridge now wants o3 while the picker offers only GPT-5.6 Sol, so applying must fail.
    ASSERT_TRUE(site.set_scenario({ { "picker", { { "models", { "GPT-5.6 Sol" } } } } }));
    auto const marker = bridge.profile_marker;
    auto const reloaded = open("/c/reloaded");
    auto failed = bridge.ensure_profile_before_first_message(*client, reloaded, in(60s), {});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("初始化 ChatGPT 配置“o3 / 极速”失败：ChatGPT 页面脚本执行失败：")) << failed.error();
    // Keeping the old marker means the failed page is not recorded as done, and a later call tries
    // again.
    EXPECT_EQ(bridge.profile_marker, marker);

    // A cancel gives its plain text without the prefix about setting up the profile, so it is not
    // reported as a profile failure.
    auto cancelled = bridge.ensure_profile_before_first_message(*client, reloaded, in(60s), [] { return true; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "已取消本次 ChatGPT 整理。");
}

TEST_F(ComposerProfile, TheProfileCommandsWorkPreparesThePageAndConfirmsAtOnce)
{
    auto& bridge = shared_bridge();
    // Set beforehand to show that the command applies the profile even after a message has gone
    // out, unlike the automatic step, and then resets the flag.
    bridge.message_sent = true;
    // A dialog stands over the page when it opens, so the command has to get the page ready before
    // it can use the picker.
    ASSERT_TRUE(site.set_scenario({ { "rateLimitDialog", true } }));
    open("/");
    auto applied = bridge.apply_profile(ChatGptModel::O3, ChatGptReasoningEffort::High);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(*applied, "ChatGPT 配置已应用：o3 / 高。专用浏览器重启后会在首条整理前自动确认一次。");
    EXPECT_EQ(stored_profile(), (json { { "model", "o3" }, { "effort", "高" } }));
    EXPECT_EQ(bridge.model_label, "o3");
    EXPECT_EQ(bridge.effort_label, "高");
    EXPECT_FALSE(bridge.message_sent);
    // The page just configured is marked, so the next first message on the same load need not
    // repeat the work.
    EXPECT_TRUE(bridge.profile_marker);
}

TEST(ComposerProfileWithoutBrowser, ANewChoiceIsKeptWhenTheBrowserCannotBeReached)
{
    ChatGptBridgeConfig config;
    config.profile_dir = "/nonexistent/zorvane/chatgpt-browser-profile";
    // Both sources of a browser are emptied, the system list here and the override below, so a
    // launch has nothing to start.
    config.system_browsers = {};
    config.browser_override.reset();
    {
        // The inner block ends the listener's life before the bridge is used, leaving a port on
        // which no browser answers and none can be adopted.
        auto listener = core::TcpListener::bind_loopback(0);
        ASSERT_TRUE(listener);
        config.debug_port = listener->port();
    }
    ChatGptBridge bridge(config, "GPT-5.5", "中");
    // Leftovers of an earlier application, set so that the checks below can see them cleared.
    bridge.profile_marker = "earlier";
    bridge.message_sent = true;
    auto applied = bridge.apply_profile(ChatGptModel::Gpt56Sol, ChatGptReasoningEffort::VeryHigh);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "未找到 Google Chrome、Chromium 或 Microsoft Edge，无法启动 ChatGPT 对话桥接。");
    // The new labels are kept although the call failed. With the marker and the flag cleared as
    // well, the next first message will apply the new choice.
    EXPECT_EQ(bridge.model_label, "GPT-5.6 Sol");
    EXPECT_EQ(bridge.effort_label, "极高");
    EXPECT_FALSE(bridge.profile_marker);
    EXPECT_FALSE(bridge.message_sent);
}

}
}
