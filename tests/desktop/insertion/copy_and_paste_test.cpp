/*
 * Runs the copy-then-paste path against fakes of the clipboard, workspace, accessibility, keys and
 * main thread, and compares the answer with what those fakes recorded. Services owns one set of
 * fakes and hands out an InsertionServices pointing at them, so a test arranges a failure on a
 * fake, makes the call and reads the same fake back. The main thread is either the constructing
 * thread, where a paste runs inside the call, or nobody, where queued work waits for
 * run_pending_for_testing. Later tests go one level down, to the keystroke itself, to capturing
 * and restoring the target, and to the wording of the outcome.
 */
#include "desktop/insertion/copy_and_paste.h"
#include "desktop/insertion/insertion_outcome.h"
#include "desktop/insertion/insertion_target.h"
#include "desktop/insertion/paste_keystroke.h"
#include "desktop/records/result.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_key_simulator.h"
#include "platform/fake/fake_keyboard_state.h"
#include "platform/fake/fake_shell_main_thread.h"
#include "platform/fake/fake_workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <future>
#include <thread>

namespace desktop {
namespace {

using Event = platform::FakeKeySimulator::Event;
using Op = platform::FakeKeySimulator::Operation;
using platform::SimulatedKey;

// The full paste in the order the fake records it: Control has to be down before V is clicked and
// let go after it. Whole lists are compared, so a missing, doubled or misplaced event fails as
// well.
std::vector<Event> const kPasteKeys {
    { Op::Press, SimulatedKey::Control },
    { Op::Click, SimulatedKey::V },
    { Op::Release, SimulatedKey::Control },
};

// Services launches an application with this pid, so a target of this value is running unless the
// test quits it.
constexpr std::int32_t kEditorPid = 4242;

// The services over fakes; the main thread is this test's thread unless a
// test says nobody runs it.
struct Services {
    // With the default a paste is done before the call returns. Nobody leaves the posted task in
    // the queue, which is how the timeout tests get a main thread that does not answer.
    explicit Services(platform::MainThreadIs main_is = platform::MainThreadIs::Constructor)
        : main_thread(main_is)
    {
        // Launched but not brought to the front: capture_insertion_target finds nothing until a
        // test sets the frontmost application.
        workspace->launch_for_testing({ .pid = kEditorPid, .window = 0x600001 });
    }

    // Builds a new value over the same fakes at each call, so a test can change a timing or clear
    // a member in its own copy. The main thread is handed out as a raw pointer, so this object
    // must outlive the result.
    InsertionServices get()
    {
        // The 50 ms waits keep the timeout cases short. The keyboard and key_release_wait are not
        // set here; the held-key test fills them in on its copy.
        return {
            .main_thread = &main_thread,
            .clipboard = clipboard,
            .workspace = workspace,
            .accessibility = accessibility,
            .key_simulators = std::make_shared<platform::KeySimulatorFactory>(keys.factory()),
            .timing = { .restore_settle = std::chrono::milliseconds(0), .paste_wait = std::chrono::milliseconds(50), .paste_finish_wait = std::chrono::milliseconds(50), .clipboard_wait = std::chrono::milliseconds(50) },
        };
    }

    // The simulators come from this object's factory, and the events they send are read back from
    // it after the call.
    platform::FakeKeySimulator keys;
    platform::FakeMainThread main_thread;
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
    std::shared_ptr<platform::FakeWorkspace> workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<platform::FakeAccessibility> accessibility = std::make_shared<platform::FakeAccessibility>();
};

// One row of the outcome table. arrange runs on a fresh Services before the call; the last four
// fields are what must be seen after it.
struct InsertionCase {
    char const* name;
    std::string text;
    AutoPaste auto_paste;
    InsertionTarget target;
    std::function<void(Services&)> arrange;
    InsertionOutcome outcome;
    // Text on the clipboard afterwards, nullopt where no write got through.
    std::optional<std::string> clipboard;
    std::vector<Event> keys;
    // Counts attempts, not successes: a refused activation is expected as 1, a target that has
    // quit as 0.
    std::size_t activations;
};

// The rows differ in how far the call gets. Once the text is written it stays on the clipboard
// whatever fails later, and a failed step stops those behind it: without trust the target is not
// activated, and after a refused activation no key is sent.
TEST(CopyAndMaybePaste, EveryOutcomeWithWhatReachedTheClipboardTheWindowsAndTheKeys)
{
    // Builds the same text as map_insertion_outcome does for Pasted::No, with the failing step's
    // own error as the reason between the full-width parentheses.
    auto const copied_only = [](char const* reason) {
        return InsertionOutcome { .state = InsertionState::CopiedOnly, .message = fmt::format("已复制到剪贴板，但自动粘贴不可用（{}）。", reason) };
    };
    auto const nothing = [](Services&) {};
    for (auto const& c : std::initializer_list<InsertionCase> {
             { "blank text", " \n\t\u3000\n", AutoPaste::Yes, kEditorPid, nothing,
                 { InsertionState::Failed, "识别结果为空，没有写入剪贴板。" }, std::nullopt, {}, 0 },
             { "clipboard refuses", "你好", AutoPaste::Yes, kEditorPid, [](Services& s) { s.clipboard->fail_writes_for_testing("no owner"); },
                 { InsertionState::Failed, "识别完成，但无法写入系统剪贴板。" }, std::nullopt, {}, 0 },
             { "manual dictation", "  leading spaces stay", AutoPaste::No, std::nullopt, nothing,
                 { InsertionState::CopiedOnly, "已复制到剪贴板；手动识别不会自动粘贴。" }, "  leading spaces stay", {}, 0 },
             { "not trusted", "你好", AutoPaste::Yes, kEditorPid, [](Services& s) { s.accessibility->set_trust_for_testing(platform::FakeAccessibility::Trust::NotTrusted); },
                 { InsertionState::CopiedNeedsPermission, "已复制到剪贴板；系统未授予辅助功能权限，因此没有自动粘贴。" }, "你好", {}, 0 },
             { "target quit", "你好", AutoPaste::Yes, kEditorPid, [](Services& s) { s.workspace->quit_for_testing(kEditorPid); },
                 copied_only("录音开始时的应用已经退出"), "你好", {}, 0 },
             { "activation refused", "你好", AutoPaste::Yes, kEditorPid, [](Services& s) { s.workspace->refuse_activations_for_testing(); },
                 copied_only("无法重新激活录音开始时的应用"), "你好", {}, 1 },
             { "pasted into the target", "你好\n第二行", AutoPaste::Yes, kEditorPid, nothing,
                 { InsertionState::Pasted, "已复制，并粘贴到刚才保持焦点的应用。" }, "你好\n第二行", kPasteKeys, 1 },
             { "no target: whatever is in front", "你好", AutoPaste::Yes, std::nullopt, nothing,
                 { InsertionState::Pasted, "已复制，并粘贴到刚才保持焦点的应用。" }, "你好", kPasteKeys, 0 },
             { "no key simulator", "你好", AutoPaste::Yes, std::nullopt, [](Services& s) { s.keys.fail_creation_for_testing("cannot open display"); },
                 copied_only("cannot open display"), "你好", {}, 0 },
             { "control press fails", "你好", AutoPaste::Yes, std::nullopt, [](Services& s) { s.keys.fail_for_testing(Op::Press, SimulatedKey::Control, "press refused"); },
                 copied_only("press refused"), "你好", {}, 0 },
             { "v fails, control still let go", "你好", AutoPaste::Yes, std::nullopt, [](Services& s) { s.keys.fail_for_testing(Op::Click, SimulatedKey::V, "v refused"); },
                 copied_only("v refused"), "你好", { { Op::Press, SimulatedKey::Control }, { Op::Release, SimulatedKey::Control } }, 0 },
         }) {
        // New fakes for each row, so an arranged failure does not carry over and the recorded keys
        // and activations start from none.
        Services services;
        c.arrange(services);
        auto outcome = copy_and_maybe_paste(services.get(), c.text, c.auto_paste, c.target);
        EXPECT_EQ(outcome, c.outcome) << c.name;
        // The text must arrive unchanged: the manual row keeps its two leading spaces, so the
        // blank check may look at the text but not trim it.
        EXPECT_EQ(services.clipboard->text_for_testing(), c.clipboard) << c.name;
        // When V fails, the expected list is Control down and Control up with no click between.
        // Without that release Control would stay pressed for whatever the user types next.
        EXPECT_EQ(services.keys.events_for_testing(), c.keys) << c.name;
        EXPECT_EQ(services.workspace->activations_for_testing().size(), c.activations) << c.name;
    }
}

// The table tries a blank text with AutoPaste::Yes; this one uses No, so the check has to hold for
// both. It looks at the recorded writes, not the final text, so even writing an empty string would
// fail.
TEST(CopyAndMaybePaste, ABlankTextNeverTouchesTheClipboard)
{
    Services services;
    (void)copy_and_maybe_paste(services.get(), "   ", AutoPaste::No, std::nullopt);
    EXPECT_TRUE(services.clipboard->writes_for_testing().empty());
}

TEST(CopyAndMaybePaste, AMainThreadThatNeverGetsToTheClipboardIsAFailedWrite)
{
    Services services;
    // A held write does not complete, so the call has to give up after clipboard_wait, here 50 ms,
    // and answer as for a refused write. No key may follow, since a paste would insert the
    // clipboard's earlier content.
    services.clipboard->hold_writes_for_testing();
    auto outcome = copy_and_maybe_paste(services.get(), "你好", AutoPaste::Yes, kEditorPid);
    EXPECT_EQ(outcome, (InsertionOutcome { InsertionState::Failed, "识别完成，但无法写入系统剪贴板。" }));
    EXPECT_TRUE(services.keys.events_for_testing().empty());
}

// Nobody runs the posted task, so the 50 ms paste_wait ends first and the caller is told that
// nothing was pasted. The task is still queued at that point; if it sent its keys later, the text
// would land in whatever application is in front by then.
TEST(PasteWithKeystroke, ABlockedMainThreadTimesOutAndTheKeystrokeIsNeverSentLater)
{
    Services services(platform::MainThreadIs::Nobody);
    auto outcome = copy_and_maybe_paste(services.get(), "你好", AutoPaste::Yes, std::nullopt);
    // The copy itself succeeds here, so the state is CopiedOnly and the timeout text becomes the
    // reason.
    EXPECT_EQ(outcome, (InsertionOutcome { InsertionState::CopiedOnly, "已复制到剪贴板，但自动粘贴不可用（macOS 主线程粘贴超时：timed out waiting on channel）。" }));

    // The main thread comes round to the posted task after the wait ended.
    EXPECT_EQ(services.main_thread.run_pending_for_testing(), 1U);
    EXPECT_TRUE(services.keys.events_for_testing().empty()) << "an abandoned paste sends nothing";
    EXPECT_EQ(services.keys.created_for_testing(), 1) << "the simulator is made before the ticket is claimed";
}

// A second thread plays the main thread while this one waits inside paste_with_keystroke.
TEST(PasteWithKeystroke, AMainThreadThatRunsTheTaskInTimeSendsItOnce)
{
    Services services(platform::MainThreadIs::Nobody);
    auto service = services.get();
    // Raised from 50 ms, so a helper thread that starts late does not turn this into the timeout
    // case.
    service.timing.paste_wait = std::chrono::seconds(10);
    std::atomic<bool> done { false };
    std::thread main([&] {
        // Keeps polling until the paste has returned. The task may be posted long after the thread
        // starts, and a second run of it would show up as extra key events.
        while (!done) {
            services.main_thread.run_pending_for_testing();
            std::this_thread::yield();
        }
    });
    auto pasted = paste_with_keystroke(service);
    // Has to come before the join, or the loop would not end and the join would hang.
    done = true;
    main.join();
    EXPECT_TRUE(pasted);
    EXPECT_EQ(services.keys.events_for_testing(), kPasteKeys);
}

// Its Control press waits until the test lets it go.
class GatedSimulator final : public platform::KeySimulator {
public:
    // The promise is borrowed and must outlive the simulator; the gate is a shared future, so
    // copies of it can be waited on.
    explicit GatedSimulator(std::shared_future<void> gate, std::promise<void>* pressing)
        : m_gate(std::move(gate))
        , m_pressing(pressing)
    {
    }
    core::ErrorOr<void> key_press(SimulatedKey) override
    {
        // Reports that the press has begun, then blocks. A promise can be set once, and a second
        // press through it would throw std::future_error, so this simulator serves a single paste.
        m_pressing->set_value();
        m_gate.wait();
        return {};
    }
    core::ErrorOr<void> key_release(SimulatedKey) override { return {}; }
    core::ErrorOr<void> key_click(SimulatedKey) override { return {}; }

private:
    std::shared_future<void> m_gate;
    std::promise<void>* m_pressing;
};

// Lies between the two cases above: the task has claimed its ticket but is still sending when
// paste_wait ends. The call then waits on, up to paste_finish_wait, because a reported failure
// would be untrue: the keys do go out.
TEST(PasteWithKeystroke, AKeystrokeAlreadyGoingOutWhenTheWaitEndsIsWaitedForAndReported)
{
    Services services(platform::MainThreadIs::Nobody);
    std::promise<void> open;
    std::promise<void> pressing;
    auto service = services.get();
    // get_future may be called once per promise, so the gate is taken when the lambda is made and
    // the simulator gets a copy.
    service.key_simulators = std::make_shared<platform::KeySimulatorFactory>([gate = open.get_future().share(), &pressing]() -> core::ErrorOr<std::unique_ptr<platform::KeySimulator>> {
        return std::make_unique<GatedSimulator>(gate, &pressing);
    });
    // Ends after the first task it runs. While the gate is shut it is held inside that run, so
    // joining it also waits for the keys.
    std::thread main([&] {
        while (services.main_thread.run_pending_for_testing() == 0)
            std::this_thread::yield();
    });
    // Long enough for the spinning main thread to claim the ticket first,
    // also on a loaded machine.
    service.timing.paste_wait = std::chrono::seconds(2);
    // Has to outlast the opener, which opens the gate about 2 s after the press; the rest is
    // reserve for a slow machine.
    service.timing.paste_finish_wait = std::chrono::seconds(60);
    // first_wait is copied at capture, so the opener sleeps as long as the call waits and does not
    // read service from another thread.
    std::thread opener([&, first_wait = service.timing.paste_wait] {
        pressing.get_future().wait();
        // The press came after the task was posted, so the first wait has
        // run out by now: the waiter finds the ticket taken and waits on.
        std::this_thread::sleep_for(first_wait);
        open.set_value();
    });
    auto pasted = paste_with_keystroke(service);
    opener.join();
    main.join();
    EXPECT_TRUE(pasted) << "keys that went out are reported as sent";
}

// Nobody else would run a queued task here, so waiting for one would block the very thread meant
// to run it.
TEST(PasteWithKeystroke, OnTheMainThreadItRunsAtOnce)
{
    Services services;
    EXPECT_TRUE(paste_with_keystroke(services.get()));
    EXPECT_EQ(services.keys.events_for_testing(), kPasteKeys);
}

// The shortcut, still held when a quick stop is done, would take the
// keystroke (its grab) or join it (its Shift): the paste waits for it.
TEST(PasteWithKeystroke, HeldKeysAreWaitedForBoundedByTheReleaseWait)
{
    struct Case {
        char const* name;
        std::function<void(platform::FakeKeyboardState&)> hold;
        // Number of looks at the keyboard: those that find a key held plus the one that finds
        // none, so hold_for_testing(3) gives 3 + 1 = 4.
        std::size_t questions;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "none held", [](platform::FakeKeyboardState&) { }, 1 },
             { "let go after three looks", [](platform::FakeKeyboardState& keyboard) { keyboard.hold_for_testing(3); }, 4 },
         }) {
        SCOPED_TRACE(c.name);
        Services services;
        auto keyboard = std::make_shared<platform::FakeKeyboardState>();
        c.hold(*keyboard);
        auto service = services.get();
        service.keyboard = keyboard;
        EXPECT_TRUE(paste_with_keystroke(service));
        EXPECT_EQ(keyboard->questions_for_testing(), c.questions);
        EXPECT_EQ(services.keys.events_for_testing(), kPasteKeys);
    }

    // Held for good: the paste goes out once the wait is over.
    Services services;
    auto keyboard = std::make_shared<platform::FakeKeyboardState>();
    keyboard->hold_forever_for_testing();
    auto service = services.get();
    service.keyboard = keyboard;
    // Bounds the wait, as a key held for good would otherwise hold the paste back for good. How
    // many looks fit into 120 ms depends on scheduling, so the count is checked from below.
    service.timing.key_release_wait = std::chrono::milliseconds(120);
    EXPECT_TRUE(paste_with_keystroke(service));
    EXPECT_GE(keyboard->questions_for_testing(), 2U) << "it kept looking until the wait was over";
    EXPECT_EQ(services.keys.events_for_testing(), kPasteKeys);
}

TEST(PasteWithKeystroke, WithoutAKeySimulatorItSaysSo)
{
    Services services;
    auto service = services.get();
    // Clears the factory pointer itself. A factory that is present but fails gives its own error
    // text, as in the table.
    service.key_simulators.reset();
    EXPECT_EQ(paste_with_keystroke(service), Result<void>(std::unexpected("没有可用的按键模拟")));
}

TEST(InsertionTarget, OnlyARunningApplicationWithAPositiveIdIsRemembered)
{
    Services services;
    EXPECT_EQ(capture_insertion_target(services.get()), std::nullopt) << "nothing in front";
    services.workspace->set_frontmost_for_testing(kEditorPid);
    EXPECT_EQ(capture_insertion_target(services.get()), kEditorPid);

    // A missing workspace reads as nothing in front on capture and as an application that has quit
    // on restore.
    auto without_workspace = services.get();
    without_workspace.workspace.reset();
    EXPECT_EQ(capture_insertion_target(without_workspace), std::nullopt);
    EXPECT_EQ(restore_insertion_target(without_workspace, kEditorPid), Result<void>(std::unexpected("录音开始时的应用已经退出")));
}

TEST(InsertionTarget, RestoringBringsTheApplicationBackAndNoTargetDoesNothing)
{
    Services services;
    // A second application is put in front first, so the editor can be frontmost at the end only
    // through the restore.
    services.workspace->launch_for_testing({ .pid = 77, .window = 1 });
    services.workspace->set_frontmost_for_testing(77);
    // No target counts as success, which lets the paste go on to whatever is in front.
    EXPECT_TRUE(restore_insertion_target(services.get(), std::nullopt));
    EXPECT_TRUE(services.workspace->activations_for_testing().empty());

    EXPECT_TRUE(restore_insertion_target(services.get(), kEditorPid));
    // The recorded activation carries the window too, although the caller passed just the pid: the
    // launched record is found by it.
    EXPECT_EQ(services.workspace->activations_for_testing(), (std::vector<platform::RunningApplication> { { .pid = kEditorPid, .window = 0x600001 } }));
    EXPECT_EQ(capture_insertion_target(services.get()), kEditorPid);
}

// Calls the mapping by itself: Pasted::Yes needs no reason, Pasted::No builds the given one into
// the message.
TEST(MapInsertionOutcome, PastedOrCopiedWithTheReasonInFullWidthParentheses)
{
    EXPECT_EQ(map_insertion_outcome(Pasted::Yes, std::nullopt), (InsertionOutcome { InsertionState::Pasted, "已复制，并粘贴到刚才保持焦点的应用。" }));
    EXPECT_EQ(map_insertion_outcome(Pasted::No, "原因"), (InsertionOutcome { InsertionState::CopiedOnly, "已复制到剪贴板，但自动粘贴不可用（原因）。" }));
}

}
}
