/*
 * Drives start-up without opening a real shell. One group calls run with a callback in the shell's
 * place and looks at the configuration it receives or the exit status that comes back. The other
 * group builds a configuration with shell_config and plays the shell itself, calling the setup
 * hook, the command handler and the event hook by hand. Setup and the handler meet in the shell's
 * managed state, so a command is answered with data only after setup has run. The log tests set
 * ZORVANE_LOG in the launch values and compare what reaches stderr.
 */
#include "desktop/startup/diagnostic_log.h"
#include "desktop/startup/run.h"
#include "desktop/status/emit_status.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_shell_reply.h"
#include "support/app_state_support.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

// Tests that pass nullptr build a configuration but do not call run, so the empty function is not
// invoked. A test that needs a variable or a different step assigns it on the returned options
// before building the configuration.
RunOptions options_with(std::function<core::ErrorOr<int>(platform::ShellConfig)> run_shell)
{
    return { .assets = nullptr, .run_shell = std::move(run_shell), .launch = shell_test::launch_with() };
}

TEST(Run, HandsTheShellItsConfigurationAndAnswersItsStatus)
{
    // Stays empty unless run calls the callback, so the ASSERT below also shows that the shell was
    // reached.
    std::optional<platform::ShellConfig> given;
    int const status = run(options_with([&](platform::ShellConfig config) -> core::ErrorOr<int> {
        given = std::move(config);
        return 0;
    }));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->application_name, "Zorvane");
    ASSERT_EQ(given->windows.size(), 2U);
    EXPECT_EQ(given->windows[0].label, "main");
    EXPECT_EQ(given->windows[1].label, "overlay");
    // Pins the length alone: an edit to the policy that adds or drops a character has to change
    // this number too.
    EXPECT_EQ(given->content_security_policy.size(), 251U);
    ASSERT_TRUE(given->icon);
    // At four bytes a pixel this is 1024 pixels, as in a 32 by 32 icon.
    EXPECT_EQ(given->icon->rgba.size(), 4096U);
    EXPECT_TRUE(given->setup);
    EXPECT_TRUE(given->command_handler);
}

TEST(Run, AShellErrorEndsWithStatus101AndOneLine)
{
    testing::internal::CaptureStderr();
    int const status = run(options_with([](platform::ShellConfig) -> core::ErrorOr<int> {
        return std::unexpected(core::Error::message("cannot open the display"));
    }));
    // Fetching the text also ends the capture, so it happens before the expectations. The whole
    // text is compared, which is what limits the output to one line.
    auto const printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 101);
    EXPECT_EQ(printed, "error while running Zorvane desktop application: cannot open the display\n");
}

TEST(Run, TheConfiguredHookAndDispatcherWorkTogether)
{
    test_support::ScratchDirectory scratch;
    platform::FakeShell shell({ .paths = shell_test::paths_in(scratch.path()) });
    auto options = options_with(nullptr);
    // Does nothing, so the setup hook below starts no model load through this step. The remaining
    // steps keep their defaults.
    options.steps.start_automatic_model_load = [](platform::Shell&, AppState&) {};
    auto config = shell_config(build_context(nullptr), options);

    // A call that comes before the setup hook finds no state.
    platform::ReplyRecorder early;
    platform::Invocation before { .window_label = "main", .command = "get_status", .args = nlohmann::json::object(), .reply = early.reply("get_status") };
    // Yes means that the name was recognised, not that the command succeeded: the failure travels
    // through the reply, checked on the next line.
    EXPECT_EQ(config.command_handler(before), platform::Handled::Yes);
    EXPECT_EQ(early.outcome(), platform::ReplyOutcome(std::unexpected(platform::ManagedState::missing_text("state", "get_status"))));

    config.setup(shell);
    EXPECT_EQ(shell.events_named(kStatusEvent).size(), 1U);

    platform::ReplyRecorder later;
    platform::Invocation after { .window_label = "overlay", .command = "get_status", .args = nlohmann::json::object(), .reply = later.reply("get_status") };
    EXPECT_EQ(config.command_handler(after), platform::Handled::Yes);
    // The handler may return before the reply is settled, so the test waits here.
    auto outcome = later.wait();
    // Two layers are tested before the double dereference: whether a reply came at all, and
    // whether it holds a value and not an error.
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((**outcome)["sessionState"], "idle");

    // For a name it does not know the handler answers No, which lets the caller tell this from a
    // known command that failed.
    platform::Invocation unknown { .window_label = "main", .command = "nope", .args = nlohmann::json::object(), .reply = platform::ReplyRecorder().reply("nope") };
    EXPECT_EQ(config.command_handler(unknown), platform::Handled::No);
}

TEST(Run, TheCommandLogWritesOneLinePerSettledReply)
{
    test_support::ScratchDirectory scratch;
    platform::FakeShell shell({ .paths = shell_test::paths_in(scratch.path()) });
    auto options = options_with(nullptr);
    options.launch = shell_test::launch_with({ { "ZORVANE_LOG", "commands" } });
    auto config = shell_config(build_context(nullptr), options);
    config.setup(shell);

    // Capturing starts after setup, so that whatever setup prints stays out of the compared text.
    testing::internal::CaptureStderr();
    for (auto const* command : { "get_status", "delete_history_entry" }) {
        platform::ReplyRecorder recorder;
        platform::Invocation invocation { .window_label = "main", .command = command, .args = nlohmann::json::object(), .reply = recorder.reply(command) };
        config.command_handler(invocation);
        // Waiting inside the loop settles the first reply before the second command is sent, which
        // fixes the order of the two lines, and settles both before the capture is read.
        EXPECT_TRUE(recorder.wait());
    }
    // The empty arguments suit get_status but lack the id that delete_history_entry needs, so one
    // run shows both the answered and the rejected form.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "zorvane: main get_status answered\n"
        "zorvane: main delete_history_entry rejected: command delete_history_entry missing required key id\n");
}

TEST(Run, TheEventLogWritesOneLinePerEventAPageWasHanded)
{
    auto options = options_with(nullptr);
    options.launch = shell_test::launch_with({ { "ZORVANE_LOG", "commands,events" } });
    auto config = shell_config(build_context(nullptr), options);
    // The hook is present only if events were asked for, so a shell can test it before calling.
    ASSERT_TRUE(config.on_event_delivered);

    testing::internal::CaptureStderr();
    config.on_event_delivered("overlay", kStatusEvent);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zorvane: overlay received zorvane://status\n");

    options.launch = shell_test::launch_with({ { "ZORVANE_LOG", "commands" } });
    EXPECT_FALSE(shell_config(build_context(nullptr), options).on_event_delivered) << "events are logged only when asked for";
}

TEST(DiagnosticLog, NamesWhatToWriteSeparatedByCommas)
{
    struct Case {
        std::optional<std::string> value;
        DiagnosticLog log;
    };
    // Names match exactly and in any order, and the comma is the only separator. An unknown name
    // is skipped without losing its neighbours: "commands,frames" still turns commands on, while
    // "commands events" counts as one unknown name and turns on nothing.
    for (auto const& [value, log] : std::initializer_list<Case> {
             { std::nullopt, {} },
             { "", {} },
             { "commands", { .commands = true } },
             { "events", { .events = true } },
             { "commands,events", { .commands = true, .events = true } },
             { "events,commands", { .commands = true, .events = true } },
             { "commands,frames", { .commands = true } },
             { "Commands", {} },
             { "commands events", {} },
         }) {
        std::map<std::string, std::string> variables;
        // Left out of the map for nullopt, so that an unset variable and an empty one are tried as
        // separate cases.
        if (value)
            variables["ZORVANE_LOG"] = *value;
        EXPECT_EQ(diagnostic_log_from(shell_test::launch_with(variables)), log) << value.value_or("(unset)");
    }
}

}
}
