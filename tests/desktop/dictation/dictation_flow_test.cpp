// The dictation from start to history, and its cancel, with the fake
// microphone fed from the test, the real stand-in worker (live recognition
// and the whole-recording fallback) and the fake clipboard and keys.
#include "desktop/completion/cancelled_dictation.h"
#include "desktop/completion/complete_transcription.h"
#include "desktop/dictation/dictation_steps.h"
#include "desktop/dictation/recording_messages.h"
#include "desktop/records/result.h"
#include "support/dictation_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>

namespace desktop {
namespace {

using dictation_test::DictationFixture;

constexpr char const* kSpoken = "今天 天气 很好";
// Escape alone and with the default binding's Control and Shift held.
std::vector<std::string> const kEscapeRegistrations { "Escape", "Control+Escape", "Shift+Escape", "Control+Shift+Escape" };

using test_support::wait_until;

// A cancel thread that is started only when the test says so.
struct HeldCancelThread {
    // Empty until the starter has been called. The tests dereference it only after a cancel
    // request has succeeded with this starter.
    std::optional<DictationGeneration> generation;

    // The returned function reports success and starts no thread, so the dictation stays in the
    // state "cancel requested" for as long as the test wants. The test then plays the late thread
    // itself by passing the kept generation to cancel_active_dictation. The function captures
    // this, so the object must outlive its use.
    CancelThreadStarter starter()
    {
        return [this](platform::Shell&, DictationGeneration g) -> core::ErrorOr<void> {
            generation = g;
            return {};
        };
    }
};

// Googletest builds a new object, and so a new f, for each test. Tests that loop over cases make
// their own DictationFixture g inside the loop, so that history, clipboard, key events and worker
// requests of one case cannot satisfy the checks of the next.
class Dictation : public ::testing::Test {
protected:
    // Sets the worker's answer before anything is started. A test that needs another text or a
    // failing method replaces it with text() or scenario() ahead of its own start().
    void SetUp() override { f.worker.text(kSpoken); }

    // Prepares the Host and the microphone but begins no dictation; that is left to begin().
    // Settings and dictionary are handed over here, so a test has to change them before this call.
    // With with_model false there is no installed model to find.
    void start(Settings settings = dictation_test::local_rules_settings(), std::vector<DictionaryEntry> dictionary = {}, bool with_model = true)
    {
        f.start(std::move(settings), std::move(dictionary), with_model);
        f.give_microphone();
    }

    // Both helpers default to a shortcut, the origin that leads to a paste. Tests of the button
    // pass FromShortcut::No.
    Result<HostStatus> begin(FromShortcut from = FromShortcut::Yes) { return begin_dictation(f.app.shell, *f.state, from); }
    Result<HostStatus> finish(FromShortcut from = FromShortcut::Yes) { return finish_dictation(f.app.shell, *f.state, from); }

    // After any ending: no capture, the phase none, Escape unregistered, no
    // recording left in the temporary directory.
    void expect_ended()
    {
        // The first star opens the result of lock(), the second the guard, and what is left tests
        // whether a capture is there. The guard is a temporary that goes at the end of the
        // statement, so the checks below can take locks of their own. Nothing here waits: where a
        // cancel thread does the ending, the test must first wait until the phase is over and the
        // Escape registrations are gone.
        EXPECT_FALSE(**f.state->active_capture.lock());
        EXPECT_EQ(f.state->dictation_phase.phase(), DictationPhase::None);
        EXPECT_TRUE(f.app.shortcuts->registered_for_testing().empty());
        EXPECT_TRUE(f.recordings().empty());
        EXPECT_FALSE(f.status().cancelAvailable);
        EXPECT_FALSE(f.status().escapeCancelRegistered);
    }

    // Counts whole messages that are equal, not messages that contain the text, so a sentence with
    // a hint appended is not counted. The cast turns the signed count into the unsigned type the
    // callers compare with, as in 1u.
    std::size_t count_of(std::string_view message)
    {
        auto const messages = f.messages();
        return std::size_t(std::ranges::count(messages, message));
    }

    DictationFixture f;
};

TEST_F(Dictation, AShortcutDictationRecordsRecognisesLiveAndPastes)
{
    start();
    // The status returned by the start is the settled one: by now the live recognition is running,
    // so the sentence already speaks of it. The two earlier sentences, shown while the model was
    // loading, are checked from the emitted messages at the end.
    auto started = begin();
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->sessionState, core::SessionState::Recording);
    EXPECT_EQ(started->message, "正在听并实时识别… 再按一次快捷键后补齐尾音并尝试粘贴；按 Esc 可取消。");
    EXPECT_TRUE(started->cancelAvailable);
    EXPECT_TRUE(started->escapeCancelRegistered);
    EXPECT_EQ(started->captureMode, "microphone");
    EXPECT_TRUE(started->liveAsr);
    EXPECT_EQ(f.app.shortcuts->registered_for_testing(), kEscapeRegistrations);
    EXPECT_EQ(f.recordings().size(), 0u) << "only the name is reserved while recording";

    f.speak(1.0);
    // Stopping does the rest in one call: it finishes the live text, pastes it and writes the
    // history. The returned status can therefore be checked for all of them without waiting.
    auto finished = finish();
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->sessionState, core::SessionState::Completed);
    ASSERT_TRUE(finished->latestResult);
    EXPECT_EQ(finished->latestResult->recognition.finalText, kSpoken);
    EXPECT_EQ(finished->latestResult->recognition.source, "麦克风 · 实时");
    EXPECT_EQ(finished->latestResult->engine, "mlx-streaming");
    // One second was spoken, and the duration comes from the recording, so 0.95 to 1.05 passes.
    EXPECT_NEAR(*finished->latestResult->recognition.durationSeconds, 1.0, 0.05);
    EXPECT_EQ(finished->insertion->state, InsertionState::Pasted);
    EXPECT_EQ(f.app.clipboard->text_for_testing(), kSpoken);
    EXPECT_EQ(f.app.keys.events_for_testing().size(), 3u);
    auto const history = f.history();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].recognition.source, "麦克风 · 实时");
    expect_ended();

    auto const messages = f.messages();
    // Gives the index of the first message equal to the text, or the number of messages if there
    // is none. That is why comparing with std::ssize(messages) below proves that a message was
    // sent, and why a missing earlier sentence fails its order check.
    auto const position = [&](std::string_view text) { return std::ranges::find(messages, text) - messages.begin(); };
    EXPECT_LT(position("正在听… 再按一次快捷键后将识别并尝试粘贴；按 Esc 可取消。"), position("正在听… 首次使用时同步载入实时识别模型。"));
    EXPECT_LT(position("正在听… 首次使用时同步载入实时识别模型。"), position("正在听并实时识别… 再按一次快捷键后补齐尾音并尝试粘贴；按 Esc 可取消。"));
    EXPECT_LT(position("录音结束，正在补齐最后一小段尾音…"), std::ssize(messages));
    // Only the start of this sentence is compared, because the amount of audio the model has
    // processed follows it and is not fixed by the test.
    EXPECT_TRUE(std::ranges::any_of(messages, [](std::string const& m) { return m.starts_with("实时识别完成：录音 1.0 秒，模型累计处理 "); }));
    auto const methods = f.worker.methods();
    EXPECT_NE(std::ranges::find(methods, "stream_feed"), methods.end());
    EXPECT_EQ(std::ranges::count(methods, "transcribe"), 0) << "the live text was used";
}

TEST_F(Dictation, OnlyADictationAShortcutStartedIsPastedWhateverStopsIt)
{
    // How the dictation was started decides between paste and copy; how it was stopped must not
    // matter. The fourth pair, Yes and Yes, is what the test above runs, and it ends Pasted too.
    struct Case {
        FromShortcut start;
        FromShortcut stop;
        InsertionState insertion;
    };
    for (auto const& c : std::initializer_list<Case> {
             { FromShortcut::No, FromShortcut::Yes, InsertionState::CopiedOnly },
             { FromShortcut::No, FromShortcut::No, InsertionState::CopiedOnly },
             { FromShortcut::Yes, FromShortcut::No, InsertionState::Pasted },
         }) {
        SCOPED_TRACE(testing::Message() << "start " << int(c.start) << " stop " << int(c.stop));
        DictationFixture g;
        g.worker.text(kSpoken);
        g.start();
        g.give_microphone();
        auto started = begin_dictation(g.app.shell, *g.state, c.start);
        ASSERT_TRUE(started) << started.error();
        // The button's sentence is checked only for starts without a shortcut, since a shortcut
        // start tells the user to press again instead.
        if (c.start == FromShortcut::No) {
            EXPECT_EQ(started->message, "正在听并实时识别… 点击停止后只需补齐最后尾音；按 Esc 可取消。");
        }
        g.speak(0.6);
        auto finished = finish_dictation(g.app.shell, *g.state, c.stop);
        ASSERT_TRUE(finished) << finished.error();
        ASSERT_TRUE(finished->insertion);
        EXPECT_EQ(finished->insertion->state, c.insertion);
        // The text reaches the clipboard in all three cases. What tells a paste from a copy is the
        // keys: for No and Yes the expected state is CopiedOnly, so there must be no key events,
        // while for Yes and No there must be some.
        EXPECT_EQ(g.app.clipboard->text_for_testing(), kSpoken);
        EXPECT_EQ(g.app.keys.events_for_testing().empty(), c.insertion != InsertionState::Pasted);
        EXPECT_EQ(g.history().size(), 1u);
    }
}

TEST_F(Dictation, HoldModeTellsTheUserToRelease)
{
    auto settings = dictation_test::local_rules_settings();
    // The mode has to be in the settings before start(), because the sentences are chosen from it
    // when the dictation begins.
    settings.shortcutMode = core::ShortcutMode::Hold;
    start(settings);
    auto started = begin();
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->message, "正在听并实时识别… 松开快捷键后补齐尾音并尝试粘贴；按 Esc 可取消。");
    EXPECT_EQ(f.messages().front(), "正在启动本地识别主机…");
    // The first sentence, shown before live recognition is ready, must already speak of releasing
    // the key, and must be sent once. The settled sentence checked above is a different text, so
    // it does not add to this count.
    EXPECT_EQ(count_of("正在听… 松开快捷键后将识别并尝试粘贴；按 Esc 可取消。"), 1u);
}

TEST_F(Dictation, AStartThatWouldCollideIsRefusedAndChangesNothing)
{
    start();
    // This dictation is left running on purpose: the second begin() must be refused with its own
    // sentence and the recording must go on.
    ASSERT_TRUE(begin());
    EXPECT_EQ(begin(), Result<HostStatus>(std::unexpected("当前已经在录音，重复的开始事件已忽略。")));
    EXPECT_EQ(f.status().sessionState, core::SessionState::Recording);

    for (auto busy : { core::SessionState::StartingWorker, core::SessionState::LoadingModel, core::SessionState::Transcribing, core::SessionState::Rewriting }) {
        DictationFixture g;
        g.worker.text(kSpoken);
        g.start();
        g.give_microphone();
        // The state is set by hand with no capture and no phase in use, so the refusal can come
        // only from the session state. The empty list of worker methods then shows that the start
        // was turned away before it asked the worker for anything.
        app_test::set_session_state(*g.state, busy);
        EXPECT_EQ(begin_dictation(g.app.shell, *g.state, FromShortcut::Yes), Result<HostStatus>(std::unexpected("当前已有任务正在进行，请稍候。")));
        EXPECT_TRUE(g.worker.methods().empty());
    }

    // A phase that was not given back: the previous dictation is still ending.
    DictationFixture g;
    g.start();
    g.give_microphone();
    // Takes the phase without a capture or a busy session state, which leaves the phase as the one
    // reason to refuse. It is also why every ending must give the phase back: a leftover one
    // blocks the next start with this sentence.
    ASSERT_TRUE(g.state->dictation_phase.begin());
    EXPECT_EQ(begin_dictation(g.app.shell, *g.state, FromShortcut::Yes), Result<HostStatus>(std::unexpected("上一项听写仍在结束，请稍候。")));
    EXPECT_FALSE(**g.state->active_capture.lock());
}

TEST_F(Dictation, AMicrophoneThatCannotOpenIsReportedAndLeavesNoCapture)
{
    struct Case {
        char const* name;
        // Runs after the microphone has been given and before the start, so the fault is met while
        // the stream is being opened, not during the recording.
        std::function<void(platform::FakeAudioHost&)> break_it;
        std::string text;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "no device", [](platform::FakeAudioHost& audio) { audio.remove_default_device_for_testing(); }, "麦克风设备不可用：没有找到默认输入设备，请检查系统声音设置。" },
             { "refused play", [](platform::FakeAudioHost& audio) { audio.fail_for_testing(platform::FakeAudioHost::Step::Play, "denied"); }, "麦克风权限不可用：系统拒绝开始麦克风录音：denied" },
         }) {
        SCOPED_TRACE(c.name);
        DictationFixture g;
        g.worker.text(kSpoken);
        g.start();
        g.give_microphone();
        c.break_it(*g.app.audio);
        // The same text must arrive in four places: the returned error, the microphone's own
        // message, the status message and the last message emitted. A start by shortcut has no
        // caller that could show the error, so the emitted one is what the user sees.
        EXPECT_EQ(begin_dictation(g.app.shell, *g.state, FromShortcut::Yes), Result<HostStatus>(std::unexpected(c.text)));
        auto const status = g.status();
        EXPECT_FALSE(status.microphoneReady);
        EXPECT_EQ(status.microphoneMessage, c.text);
        EXPECT_EQ(status.message, c.text);
        EXPECT_EQ(g.messages().back(), c.text) << "emitted";
        EXPECT_FALSE(**g.state->active_capture.lock());
        // The start had taken the phase before the microphone failed. Were it not given back, the
        // next start would be refused as if a dictation were still ending.
        EXPECT_EQ(g.state->dictation_phase.phase(), DictationPhase::None);
        EXPECT_TRUE(g.app.shortcuts->registered_for_testing().empty());
    }
}

TEST_F(Dictation, AWorkerThatCannotStartRefusesTheStart)
{
    // The worker process runs but answers the health request with an error, so the start fails
    // before there is anything to recognise with.
    f.worker.scenario({ { { "method", "health" }, { "error", { { "code", "broken" }, { "message", "no engine" } } } } });
    start();
    auto refused = begin();
    ASSERT_FALSE(refused);
    EXPECT_EQ(f.status().sessionState, core::SessionState::Failed);
    // The status puts a prefix in front of the error, while the returned error is the bare text.
    // The message is built from refused.error() here so that the two must agree.
    EXPECT_EQ(f.status().message, "识别主机启动失败：" + refused.error());
    // A refused start must not leave the microphone open behind a session that says it failed.
    EXPECT_EQ(f.app.audio->live_streams_for_testing(), 0u);
}

TEST_F(Dictation, AnEscapeThatCannotBeRegisteredLeavesTheButtonHint)
{
    start();
    // One of the four Escape combinations is taken by another program; that is enough for the
    // status to report Escape cancelling as not registered. The dictation starts all the same,
    // since the button can still cancel it.
    f.app.shortcuts->hold_by_other_client_for_testing("Escape");
    auto started = begin(FromShortcut::No);
    ASSERT_TRUE(started) << started.error();
    EXPECT_FALSE(started->escapeCancelRegistered);
    // The reason is appended to the usual sentence after a space and does not replace it, so the
    // message is the button's sentence followed by the Escape hint.
    EXPECT_EQ(started->message, "正在听并实时识别… 点击停止后只需补齐最后尾音；按 Esc 可取消。 无法启用 Esc 取消：这个组合键已被其他程序占用；仍可点击“取消本次”。");
}

TEST_F(Dictation, WithoutLiveRecognitionTheWholeRecordingIsRecognised)
{
    // Live recognition can be lost at three points: when it starts, while it is fed and when it
    // finishes. In each of them the start and the stop still succeed, and the recording is
    // recognised as a whole. The reason is the first part of the message that announces this.
    struct Case {
        char const* name;
        nlohmann::json rules;
        char const* reason;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "live start refused", { { { "method", "stream_start" }, { "error", { { "code", "busy" }, { "message", "no stream" } } } } }, "实时识别未启动" },
             { "live failure mid-way", { { { "method", "stream_feed" }, { "error", { { "code", "invalid_audio" }, { "message", "bad chunk" } } } } }, "实时识别链路异常" },
             { "blank live text", { { { "method", "stream_finish" }, { "set", { { "text", " \n" } } } } }, "实时识别结果为空" },
         }) {
        SCOPED_TRACE(c.name);
        DictationFixture g;
        g.worker.text(kSpoken);
        g.worker.scenario(c.rules);
        g.start();
        g.give_microphone();
        auto started = begin_dictation(g.app.shell, *g.state, FromShortcut::Yes);
        ASSERT_TRUE(started) << started.error();
        // Only a refused stream_start is known when the start returns; the other two failures come
        // later, so their start still looks live. The string_view makes this a comparison of
        // characters, where two char const* would compare addresses.
        if (std::string_view(c.reason) == "实时识别未启动") {
            EXPECT_TRUE(started->message->starts_with("正在听… 实时识别未启动："));
            EXPECT_TRUE(started->message->ends_with("；停止后会自动整段回退；按 Esc 可取消。"));
            EXPECT_FALSE(started->liveAsr);
        }
        g.speak(0.8);
        auto finished = finish_dictation(g.app.shell, *g.state, FromShortcut::Yes);
        ASSERT_TRUE(finished) << finished.error();
        EXPECT_EQ(std::ranges::count(g.messages(), std::string(c.reason) + "，正在自动整段回退识别…"), 1);
        ASSERT_TRUE(finished->latestResult);
        EXPECT_EQ(finished->latestResult->recognition.source, "麦克风 · 整段回退");
        EXPECT_EQ(finished->latestResult->recognition.finalText, kSpoken);
        auto const requests = g.worker.requests();
        // Guards the index below: with fewer than two requests, size() - 2 would wrap around to a
        // huge unsigned number.
        ASSERT_GE(requests.size(), 2u);
        // The fallback sends load directly before transcribe, even when the model was loaded at
        // the start. The test about a restarted worker shows what this order is for.
        EXPECT_EQ(requests[requests.size() - 2]["method"], "load");
        EXPECT_EQ(requests.back()["method"], "transcribe");
        EXPECT_EQ(requests.back()["params"]["language"], "zh");
        EXPECT_TRUE(g.recordings().empty());
    }
}

// The worker dies while the live recognition feeds it; the client starts a
// new one on the light engine. The Host still says "mlx" is loaded, yet the
// fallback sends "load" first, so the recording is never recognised on
// the light engine.
TEST_F(Dictation, TheFallbackLoadsTheModelIntoAWorkerRestartedMeanwhile)
{
    // The rule is bound to the first worker process. The one started after it answers stream_feed
    // and everything else as usual, so the fallback can succeed.
    f.worker.scenario({ { { "method", "stream_feed" }, { "process", 1 }, { "exit", 3 } } });
    start();
    ASSERT_TRUE(begin());
    f.speak(0.8);
    // The worker answers the first chunk and exits; the next request (the
    // live task's finish) starts a new one, on the light engine.
    auto const worker = (*f.state->host.lock())->worker_manager;
    // Fixes the order: the worker must have taken one chunk and be gone before the stop begins.
    // Without the wait the stop could reach a worker that is still alive, and the restart would
    // not be tested.
    ASSERT_TRUE(wait_until([&] { return !worker->is_running() && std::ranges::count(f.worker.methods(), "stream_feed") == 1; }));
    auto finished = finish();
    ASSERT_TRUE(finished) << finished.error();
    ASSERT_TRUE(finished->latestResult);
    EXPECT_EQ(finished->latestResult->recognition.source, "麦克风 · 整段回退");
    // The engine is "mlx" for the whole recording, where a live result says "mlx-streaming". A
    // result from the light engine would fail here.
    EXPECT_EQ(finished->latestResult->engine, "mlx");
    EXPECT_EQ(f.worker.starts(), 2);
    auto const methods = f.worker.methods();
    // Both searches run from the end, so the distances count backwards and the larger one is the
    // earlier request. With load, transcribe as the last two, transcribe is at 0 and load at 1. A
    // missing transcribe would be at the full length of the list and fail the check.
    auto const load = std::ranges::find(methods.rbegin(), methods.rend(), "load");
    auto const transcribe = std::ranges::find(methods.rbegin(), methods.rend(), "transcribe");
    ASSERT_NE(load, methods.rend());
    EXPECT_GT(load - methods.rbegin(), transcribe - methods.rbegin()) << "load came before the transcription";
}

// An installed model that the worker cannot load: the recording goes on
// without live recognition, and the fallback's own load fails the session.
TEST_F(Dictation, AModelThatCannotLoadStillRecordsAndTheFallbackFails)
{
    // The rule has no process or count, so it meets the load at the start as well as the one the
    // fallback sends. The first failure costs only the live recognition; the second leaves no way
    // to get a text.
    f.worker.scenario({ { { "method", "load" }, { "error", { { "code", "model_load_failed" }, { "message", "weights unreadable" } } } } });
    start();
    auto started = begin();
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(started->message->starts_with("正在听… 实时模型尚未就绪："));
    EXPECT_FALSE(started->liveAsr);
    f.speak(0.5);
    auto failed = finish();
    ASSERT_FALSE(failed);
    EXPECT_EQ(f.status().sessionState, core::SessionState::Failed);
    // As with a worker that cannot start, the status carries a prefix and the returned error does
    // not.
    EXPECT_EQ(f.status().message, "模型载入失败：" + failed.error());
    EXPECT_TRUE(f.history().empty());
    // A failed session has to clean up like a completed one: capture, phase, Escape and the
    // temporary recording all go.
    expect_ended();
}

// Without an installed model nothing could recognise the recording, so the
// start is refused before the worker or the microphone, and the user reads
// why (a shortcut's start has nobody to answer, so the status says it).
TEST_F(Dictation, WithoutAnInstalledModelTheStartIsRefusedBeforeTheMicrophoneOpens)
{
    for (auto from : { FromShortcut::Yes, FromShortcut::No }) {
        SCOPED_TRACE(int(from));
        DictationFixture g;
        g.start(dictation_test::local_rules_settings(), {}, false);
        g.give_microphone();
        EXPECT_EQ(begin_dictation(g.app.shell, *g.state, from), Result<HostStatus>(std::unexpected("请先在“转码”页面下载本地识别模型。")));
        auto const status = g.status();
        EXPECT_EQ(status.sessionState, core::SessionState::Idle);
        EXPECT_FALSE(status.modelAvailable);
        EXPECT_EQ(status.message, "请先在“转码”页面下载本地识别模型。");
        // The whole list is compared, so this also proves that no "starting" or "listening"
        // sentence was shown before the refusal.
        EXPECT_EQ(g.messages(), (std::vector<std::string> { "请先在“转码”页面下载本地识别模型。" })) << "told once";
        EXPECT_TRUE(g.app.audio->built_configs_for_testing().empty()) << "the microphone never opened";
        EXPECT_TRUE(g.worker.methods().empty()) << "the worker never started";
        EXPECT_FALSE(**g.state->active_capture.lock());
        EXPECT_EQ(g.state->dictation_phase.phase(), DictationPhase::None);
        EXPECT_TRUE(g.app.shortcuts->registered_for_testing().empty());
        EXPECT_TRUE(g.recordings().empty());

        // Once the model is there, the next start records.
        test_support::write_model_directory(g.worker.model_dir());
        // Nothing tells the Host about the new directory between the two calls, so the start has
        // to look for the model anew and not rely on the answer of the refused one. That it
        // succeeds also shows that the refusal kept nothing that blocks the next start.
        auto started = begin_dictation(g.app.shell, *g.state, from);
        ASSERT_TRUE(started) << started.error();
        EXPECT_EQ(started->sessionState, core::SessionState::Recording);
        EXPECT_TRUE(started->modelAvailable);
    }
}

TEST_F(Dictation, ARecordingThatCannotBeUsedFailsTheSessionAndLeavesNoFile)
{
    // A recording too short to use says nothing against the microphone,
    // which recorded, nor against the worker and its model, which stay as
    // they are: the cards read what is, not what the failure reset.
    struct Case {
        char const* name;
        // Runs between the start and the stop. An empty function is therefore a recording with no
        // sound at all, and the stream error is reported after half a second of good audio.
        std::function<void(DictationFixture&)> record;
        std::string text;
        bool microphone_worked;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "nothing recorded", [](DictationFixture&) {}, "没有录到声音，请按住快捷键更久一点。", true },
             { "too short", [](DictationFixture& g) { g.speak(0.1); }, "录音只有 0.10 秒，太短了，请按住快捷键更久一点。", true },
             { "stream error", [](DictationFixture& g) { g.speak(0.5); g.app.audio->report_stream_error_for_testing("设备已拔出"); }, "录音过程中出现问题：设备已拔出", false },
         }) {
        SCOPED_TRACE(c.name);
        DictationFixture g;
        g.worker.text(kSpoken);
        g.start();
        g.give_microphone();
        ASSERT_TRUE(begin_dictation(g.app.shell, *g.state, FromShortcut::Yes));
        c.record(g);
        EXPECT_EQ(finish_dictation(g.app.shell, *g.state, FromShortcut::Yes), Result<HostStatus>(std::unexpected(c.text)));
        auto const status = g.status();
        EXPECT_EQ(status.sessionState, core::SessionState::Failed);
        EXPECT_EQ(status.message, c.text);
        // Whether the microphone is blamed depends on the cause. The first two cases leave it
        // ready with its idle text; the stream error marks it not ready and shows the error as its
        // message too.
        EXPECT_EQ(status.microphoneReady, c.microphone_worked);
        EXPECT_EQ(status.microphoneMessage, c.microphone_worked ? std::string("麦克风可用，当前未录音。") : c.text);
        // The session is Failed, but the worker was not at fault, so the three flags must still
        // describe the running process and its loaded model.
        EXPECT_TRUE(status.workerRunning);
        EXPECT_TRUE(status.workerReady);
        EXPECT_TRUE(status.modelLoaded);
        EXPECT_EQ(g.messages().back(), c.text);
        EXPECT_FALSE(**g.state->active_capture.lock());
        EXPECT_EQ(g.state->dictation_phase.phase(), DictationPhase::None);
        EXPECT_TRUE(g.app.shortcuts->registered_for_testing().empty());
        EXPECT_TRUE(g.recordings().empty());
    }
}

TEST_F(Dictation, AWorkerKilledDuringTheRecordingIsNoLongerShownOnline)
{
    start();
    f.give_microphone();
    ASSERT_TRUE(begin());
    auto const worker = (*f.state->host.lock())->worker_manager;
    // The id is there only while a process is running, so it is checked before it is passed to
    // kill.
    auto const pid = worker->process_id_for_testing();
    ASSERT_TRUE(pid);
    auto const before = f.status();
    // These two checks give the later ones their meaning: the flags were true during this
    // recording, so finding them false can only come from the killed worker.
    EXPECT_TRUE(before.workerReady);
    EXPECT_TRUE(before.modelLoaded);

    // SIGKILL cannot be caught, so the worker has no chance to announce its end. The Host has to
    // find out by itself that the process is gone.
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    // Any later snapshot, not only one after a failed request, reads it.
    EXPECT_TRUE(wait_until([&] { return !f.status().workerRunning; })) << "the recording's status still shows the killed worker";
    auto const after = f.status();
    EXPECT_FALSE(after.workerReady);
    EXPECT_FALSE(after.modelLoaded);
    EXPECT_EQ(after.sessionState, core::SessionState::Recording) << "the recording itself goes on";
}

TEST_F(Dictation, ATextOfOnlyDictionaryWordsIsRecognisedAgainWithoutTheHint)
{
    f.worker.text("zeta");
    // The worker answers "zeta" and the entry says "Zeta": the comparison with the dictionary must
    // not depend on case, or the text would pass as ordinary speech.
    start(dictation_test::local_rules_settings(), { { .id = "d1", .spoken = "Zeta", .replacement = "Zeta" } });
    ASSERT_TRUE(begin());
    f.speak(0.6);
    auto finished = finish();
    ASSERT_TRUE(finished) << finished.error();
    ASSERT_TRUE(finished->latestResult);
    // The worker gives "zeta" again for the second recognition, and now it is accepted. The
    // recheck happens once, which the count of one message confirms; otherwise a user who really
    // said only a dictionary word would never get a result.
    EXPECT_EQ(finished->latestResult->recognition.source, "麦克风 · 实时 · 无词典复核");
    EXPECT_EQ(count_of("识别结果只包含个人词典热词，正在关闭词典上下文进行本机复核…"), 1u);
    auto const requests = f.worker.requests();
    EXPECT_EQ(requests.back()["method"], "transcribe");
    // A null context is what makes this a recheck without the hint: the model gets no dictionary
    // words that it could repeat.
    EXPECT_EQ(requests.back()["params"]["context"], nullptr);
    // The live path had already given a text, but the recheck needs the audio as a file. The
    // temporary recording must therefore exist until this request is done; expect_ended() then
    // checks that it was removed.
    EXPECT_NE(requests.back()["params"]["audio_path"].get<std::string>().find("zorvane-recording-"), std::string::npos);
    expect_ended();
}

TEST_F(Dictation, ARecheckThatFailsEndsWithNoSpeechAndNoHistory)
{
    f.worker.text("zeta");
    // Only transcribe fails. The live text "zeta" still arrives, so the dictation gets as far as
    // the recheck before anything goes wrong.
    f.worker.scenario({ { { "method", "transcribe" }, { "error", { { "code", "audio_unreadable" }, { "message", "gone" } } } } });
    start(dictation_test::local_rules_settings(), { { .id = "d1", .spoken = "Zeta", .replacement = "Zeta" } });
    ASSERT_TRUE(begin());
    f.speak(0.6);
    auto finished = finish();
    ASSERT_TRUE(finished) << finished.error();
    // The unconfirmed live text is dropped and not used as a substitute. The stop returns a
    // status, not an error, and neither history nor clipboard is touched.
    EXPECT_EQ(finished->message, kNoSpeechText);
    EXPECT_TRUE(f.history().empty());
    EXPECT_EQ(f.app.clipboard->text_for_testing(), std::nullopt);
    expect_ended();
}

TEST_F(Dictation, AStopWithoutARecordingChangesNothing)
{
    start();
    EXPECT_EQ(finish(), Result<HostStatus>(std::unexpected("当前没有正在进行的录音，重复的停止事件已忽略。")));
    // The refused stop must not emit a status either, or a repeated key event would overwrite what
    // the user is reading.
    EXPECT_TRUE(f.app.statuses().empty());
}

TEST_F(Dictation, EscapeWhileRecordingDiscardsEverything)
{
    start();
    ASSERT_TRUE(begin());
    f.speak(0.5);
    ASSERT_TRUE(f.app.shortcuts->press_for_testing("Escape"));
    // The press only requests the cancel; a thread of its own carries it out, so the result has to
    // be waited for. Both the message and the ended phase are awaited, so that the checks after it
    // do not catch the cancel halfway.
    ASSERT_TRUE(wait_until([&] { return f.status().message == kDictationCancelledText && f.state->dictation_phase.phase() == DictationPhase::None; }));
    auto const status = f.status();
    EXPECT_EQ(status.sessionState, core::SessionState::Idle);
    EXPECT_TRUE(status.microphoneReady);
    EXPECT_EQ(status.microphoneMessage, kMicrophoneIdleText);
    // Half a second was recorded, but no result may come of it, neither in the status nor in the
    // clipboard or the history.
    EXPECT_EQ(status.latestResult, std::nullopt);
    EXPECT_EQ(f.app.shell.events_named(kCancelRequestedEvent).size(), 1u);
    EXPECT_EQ(f.app.audio->live_streams_for_testing(), 0u) << "the microphone is closed";
    ASSERT_TRUE(wait_until([&] { return f.app.shortcuts->registered_for_testing().empty(); }));
    expect_ended();
    EXPECT_EQ(f.app.clipboard->text_for_testing(), std::nullopt);
    EXPECT_TRUE(f.history().empty());

    // With the dictation over, a late stop gets the same answer as a stop with no recording, and a
    // second cancel finds nothing to cancel.
    EXPECT_EQ(finish(), Result<HostStatus>(std::unexpected("当前没有正在进行的录音，重复的停止事件已忽略。")));
    EXPECT_EQ(request_dictation_cancel(f.app.shell, *f.state), Result<void>(std::unexpected("当前没有可以取消的听写。")));
}

// A hold dictation runs while the binding's keys are down: Escape pressed
// with any of its modifiers still held cancels it, and the release that
// follows sends nothing.
TEST_F(Dictation, EscapeWithTheHeldBindingsModifiersCancelsAHoldDictation)
{
    // With hold mode the user still has the binding's modifiers down when pressing Escape, and the
    // system reports that as another combination. Each of the four registrations must therefore
    // cancel by itself, and each is tried in a dictation of its own.
    for (auto const& escape : kEscapeRegistrations) {
        SCOPED_TRACE(escape);
        DictationFixture g;
        g.worker.text(kSpoken);
        auto settings = dictation_test::local_rules_settings();
        settings.shortcutMode = core::ShortcutMode::Hold;
        g.start(settings);
        g.give_microphone();
        (*g.state->shortcut_coordinator.lock())->on_hold_edge(core::ShortcutEdge::Press, core::StopPending::No);
        // begin_dictation is called directly, so no real key edge reaches the coordinator. The
        // press was entered by hand just before, which gives the cancel a held key to forget.
        ASSERT_TRUE(begin_dictation(g.app.shell, *g.state, FromShortcut::Yes));
        g.speak(0.5);
        ASSERT_TRUE(g.app.shortcuts->press_for_testing(escape));
        ASSERT_TRUE(wait_until([&] { return g.status().message == kDictationCancelledText && g.state->dictation_phase.phase() == DictationPhase::None; }));
        ASSERT_TRUE(wait_until([&] { return g.app.shortcuts->registered_for_testing().empty(); })) << "every Escape registration goes with the dictation";
        // The cancel thread lets the held key go after it has let the Host
        // lock go, so the registrations may be gone a moment before.
        EXPECT_TRUE(wait_until([&] { return !(*g.state->shortcut_coordinator.lock())->pressed(); })) << "the release that follows gives no stop";
        EXPECT_EQ(g.app.clipboard->text_for_testing(), std::nullopt);
        EXPECT_TRUE(g.history().empty());
        EXPECT_TRUE(g.recordings().empty());
    }
}

TEST_F(Dictation, AStopAfterTheRequestButBeforeTheCancelThreadEndsCancelled)
{
    start();
    ASSERT_TRUE(begin());
    f.speak(0.5);
    HeldCancelThread held;
    // Marks the dictation as cancelled and hands over its generation, but the work of the cancel
    // thread is not done yet. This is the gap in which the stop below arrives.
    ASSERT_TRUE(request_dictation_cancel(f.app.shell, *f.state, held.starter()));
    ASSERT_TRUE(request_dictation_cancel(f.app.shell, *f.state, held.starter())) << "a second request succeeds doing nothing";
    EXPECT_EQ(f.app.shell.events_named(kCancelRequestedEvent).size(), 1u);

    // The stop sees the request and does the whole ending itself, without waiting for the cancel
    // thread. Otherwise capture, phase and Escape would stay taken for as long as that thread is
    // late.
    auto stopped = finish();
    ASSERT_TRUE(stopped) << "a status, not an error";
    EXPECT_EQ(stopped->sessionState, core::SessionState::Idle);
    EXPECT_EQ(stopped->message, kDictationCancelledText);
    expect_ended();
    EXPECT_EQ(std::ranges::count(f.worker.methods(), "transcribe"), 0);

    // The cancel thread, late, finds nothing left to do.
    f.app.shell.clear_events();
    // The generation belongs to a dictation that is already over. Events were cleared just before,
    // so an empty list of statuses proves that the late run showed nothing.
    cancel_active_dictation(f.app.shell, *f.state, *held.generation);
    EXPECT_TRUE(f.app.statuses().empty());
    expect_ended();
}

TEST_F(Dictation, ACancelThreadThatStartsFailsLeavesTheDictationRunning)
{
    start();
    ASSERT_TRUE(begin());
    // EAGAIN is what the system gives when it cannot create another thread. The request has
    // already changed the phase when the starter fails, so it must take that back.
    auto refused = request_dictation_cancel(f.app.shell, *f.state, [](platform::Shell&, DictationGeneration) -> core::ErrorOr<void> { return std::unexpected(core::Error::from_errno(EAGAIN)); });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("无法启动取消任务："));
    // If the phase stayed at "cancel requested", the stop below would end as cancelled, as in the
    // test above, and the user would lose a recording whose cancel had been reported as failed.
    EXPECT_EQ(f.state->dictation_phase.phase(), DictationPhase::Active);
    f.speak(0.5);
    auto finished = finish();
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->sessionState, core::SessionState::Completed);
}

TEST_F(Dictation, ACancelWhileTheStopRefinesEndsCancelledAndKeepsNothing)
{
    auto settings = dictation_test::local_rules_settings();
    settings.textRefinerProvider = TextRefinerProvider::CodexAppServer;
    start(settings);
    // The refiner is called from within the stop, when the recognised text already exists. A
    // cancel here is the late case: the answer still comes back and must be thrown away.
    f.codex->answer_with([&](RefinementRequest const&) -> Result<RefinerResult, RefinerError> {
        // An ASSERT would not compile here, since it returns without a value and this function has
        // to return a result.
        EXPECT_TRUE(request_dictation_cancel(f.app.shell, *f.state));
        return RefinerResult { .text = "不该留下" };
    });
    ASSERT_TRUE(begin());
    f.speak(0.6);
    auto finished = finish();
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->sessionState, core::SessionState::Idle);
    EXPECT_EQ(finished->message, kDictationCancelledText);
    EXPECT_EQ(f.app.clipboard->text_for_testing(), std::nullopt);
    EXPECT_TRUE(f.history().empty());
    EXPECT_EQ(finished->latestResult, std::nullopt);
    // Here the real cancel thread was started and runs beside the stop. The stop may return first,
    // so the registrations are awaited before expect_ended() looks at them.
    ASSERT_TRUE(wait_until([&] { return f.app.shortcuts->registered_for_testing().empty(); }));
    expect_ended();
}

// The stop releases the Host lock while live recognition finishes; a cancel
// completes in that window. The stop then meets an empty recording, and
// its failure must not replace the cancelled status.
TEST_F(Dictation, AnAudioErrorAfterACompletedCancelKeepsTheCancelledStatus)
{
    // Live recognition's finish is held until the cancel has completed.
    auto const release = f.worker.scratch().file("release-finish");
    // The worker answers stream_finish only once this file exists, which lets the test decide how
    // long the stop stays in its window without the Host lock.
    f.worker.scenario({ { { "method", "stream_finish" }, { "wait_for_file", release } } });
    start();
    ASSERT_TRUE(begin());
    // The stop blocks until the held finish is released, so it needs its own thread while this one
    // cancels. No speech was fed, so the recording it comes back to is empty.
    auto stopping = std::async(std::launch::async, [&] { return finish(); });
    // However the case ends, the held finish goes, so the stop can end.
    struct Releases {
        std::string path;
        // Must be declared after stopping: locals are destroyed in reverse order, so the file is
        // written first and then the future's destructor waits for the stop. The other way round,
        // a failed ASSERT would wait forever for a finish that nobody releases.
        ~Releases() { test_support::write_file(path, ""); }
    } const releases { release };
    // Transcribing shows that the stop has taken over the recording and is waiting for the live
    // finish. A cancel before that point would test the simpler case of a cancel while recording.
    ASSERT_TRUE(wait_until([&] { return f.status().sessionState == core::SessionState::Transcribing; }));
    ASSERT_TRUE(request_dictation_cancel(f.app.shell, *f.state));
    ASSERT_TRUE(wait_until([&] { return f.status().message == kDictationCancelledText; }));
    test_support::write_file(release, "");

    // The stop learns that the recording is no longer its own and returns an error, but it leaves
    // the status alone. Its caller gets the error, while the user keeps reading that the dictation
    // was cancelled.
    EXPECT_EQ(stopping.get(), Result<HostStatus>(std::unexpected("录音状态已改变，本次结果没有提交。")));
    auto const status = f.status();
    EXPECT_EQ(status.message, kDictationCancelledText);
    EXPECT_EQ(status.sessionState, core::SessionState::Idle);
    // The empty recording must not be held against the microphone after the cancel has already set
    // it back to idle.
    EXPECT_TRUE(status.microphoneReady);
    ASSERT_TRUE(wait_until([&] { return f.state->dictation_phase.phase() == DictationPhase::None; }));
    expect_ended();
}

// A cancel thread that ran late (its dictation ended by a stop and a new
// one begun) changes nothing of the new one.
TEST_F(Dictation, ALateCancelThreadLeavesTheNextDictationAlone)
{
    start();
    ASSERT_TRUE(begin());
    f.speak(0.5);
    HeldCancelThread held;
    ASSERT_TRUE(request_dictation_cancel(f.app.shell, *f.state, held.starter()));
    // Ends the first dictation as cancelled, although its cancel thread has not run. The
    // generation kept in held is now out of date.
    ASSERT_TRUE(finish());

    auto second = begin();
    ASSERT_TRUE(second) << second.error();
    (*f.state->shortcut_coordinator.lock())->on_hold_edge(core::ShortcutEdge::Press, core::StopPending::No);
    // Sets up what a cancel would otherwise clear: a pending stop, next to the held key entered
    // just before. Both belong to the second dictation.
    f.state->stop_pending->store(true);
    auto const phase = f.state->dictation_phase.load();
    // The generation is the one thing that tells the two dictations apart. Were it equal, the late
    // cancel would rightly end the second one and the checks below would mean nothing.
    ASSERT_NE(phase.generation, *held.generation);

    cancel_active_dictation(f.app.shell, *f.state, *held.generation);
    EXPECT_TRUE(**f.state->active_capture.lock());
    // Compares the phase together with its generation, so a cancel that ended the phase and began
    // a new one would be noticed as well.
    EXPECT_EQ(f.state->dictation_phase.load(), phase);
    EXPECT_EQ(f.status().sessionState, core::SessionState::Recording);
    EXPECT_TRUE(f.status().cancelAvailable);
    EXPECT_EQ(f.app.shortcuts->registered_for_testing(), kEscapeRegistrations);
    EXPECT_TRUE(f.state->stop_pending->load());
    EXPECT_TRUE((*f.state->shortcut_coordinator.lock())->pressed());

    // The flag was set by the test and no stop is really pending, so it is cleared before the
    // second dictation is finished in the normal way.
    f.state->stop_pending->store(false);
    f.speak(0.5);
    auto finished = finish();
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->sessionState, core::SessionState::Completed);
    expect_ended();
}

// The cancel thread takes its locks one at a time: while it waits for the
// hold-key state, the Host is free again, and the cancelled status it has
// shown already says what is true (the phase over, Escape released).
TEST_F(Dictation, TheCancelThreadHoldsNoLockWhileItWaitsForTheHoldKeyState)
{
    start();
    ASSERT_TRUE(begin());
    f.speak(0.5);
    HeldCancelThread held;
    ASSERT_TRUE(request_dictation_cancel(f.app.shell, *f.state, held.starter()));
    // Clears the messages of the start, so that the status shown by the cancel is the one the wait
    // below counts.
    f.app.shell.clear_events();

    // Declared before the guard, so that an early return lets the key state
    // go before it waits for the threads.
    std::future<void> cancelling;
    std::future<bool> host_taken;
    // Wrapped in an optional so that the test can let the lock go with reset() in the middle of
    // the function and not only at its end.
    std::optional coordinator { f.state->shortcut_coordinator.lock() };
    ASSERT_TRUE(*coordinator);
    (**coordinator)->on_hold_edge(core::ShortcutEdge::Press, core::StopPending::No);
    cancelling = std::async(std::launch::async, [&] { cancel_active_dictation(f.app.shell, *f.state, *held.generation); });
    ASSERT_TRUE(wait_until([&] { return count_of(kDictationCancelledText) == 1; })) << "the cancelled status is shown";
    EXPECT_EQ(f.state->dictation_phase.phase(), DictationPhase::None) << "the phase ended before the status";
    EXPECT_TRUE(f.app.shortcuts->registered_for_testing().empty()) << "Escape released before the status";

    // Taken on another thread because a Host lock that is still held would block this one for
    // good. With the wait limited to 60 seconds, such a deadlock becomes a failed check.
    host_taken = std::async(std::launch::async, [&] { return f.state->host.lock().has_value(); });
    EXPECT_EQ(host_taken.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the Host lock is held while the cancel waits for the hold-key state";
    // A wait of zero only asks whether the thread is done. The answer timeout proves that the
    // cancel has shown its status and is still running, held up by the coordinator lock this test
    // owns.
    EXPECT_EQ(cancelling.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the cancel waits for the hold-key state";

    // Lets the cancel go on. It must end before the next check, because forgetting the held key is
    // its last step and would otherwise race with pressed().
    coordinator.reset();
    cancelling.get();
    EXPECT_FALSE((*f.state->shortcut_coordinator.lock())->pressed()) << "the held key is forgotten";
    EXPECT_TRUE(host_taken.get());
    expect_ended();
}

TEST(RecordingMessages, EachStartHasItsSentences)
{
    EXPECT_EQ(recording_start(true, core::ShortcutMode::Toggle), RecordingStart::ShortcutToggle);
    EXPECT_EQ(recording_start(true, core::ShortcutMode::Hold), RecordingStart::ShortcutHold);
    // The mode counts only for a shortcut: a start without one is Button even when the setting is
    // Hold, since there is no key to release.
    EXPECT_EQ(recording_start(false, core::ShortcutMode::Hold), RecordingStart::Button);
    // With a reason why live recognition is missing, the sentence is built from that reason and
    // the promise of the fallback. The kind of start no longer shows: this Button case and the
    // ShortcutHold case below have the same frame around x and y.
    EXPECT_EQ(settled_recording_message(RecordingStart::Button, "实时识别未启动：x", std::nullopt), "正在听… 实时识别未启动：x；停止后会自动整段回退；按 Esc 可取消。");
    // The Escape problem comes last, after a space, with the button named as the way that is left.
    // With nullopt, as above, nothing is added.
    EXPECT_EQ(settled_recording_message(RecordingStart::ShortcutHold, "实时模型尚未就绪：y", "无法启用 Esc 取消：z"),
        "正在听… 实时模型尚未就绪：y；停止后会自动整段回退；按 Esc 可取消。 无法启用 Esc 取消：z；仍可点击“取消本次”。");
    EXPECT_EQ(first_recording_message(RecordingStart::Button), "正在听… 点击停止后将进行整句识别；按 Esc 可取消。");
}

}
}
