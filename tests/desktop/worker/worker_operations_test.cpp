// The worker and model operations against the real stand-in worker: the
// preparation, the model load with the Host lock released, the automatic
// load, the shutdown, the self test and the audio file.
#include "desktop/commands/audio_file_transcription.h"
#include "desktop/commands/model_commands.h"
#include "desktop/commands/self_test.h"
#include "desktop/records/result.h"
#include "desktop/state/host_scope.h"
#include "desktop/status/get_status.h"
#include "desktop/worker/model_load.h"
#include "desktop/worker/prepare_worker.h"
#include "desktop/worker/worker_shutdown.h"
#include "support/audio_file_bytes.h"
#include "support/dictation_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <future>
#include <thread>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using dictation_test::DictationFixture;

class WorkerOperations : public ::testing::Test {
protected:
    // Runs the preparation inside a HostScope, as prepare_worker works on a Host that is already
    // locked. The scope ends with the call, so a case can ask for f.status() right after it.
    Result<void> prepare()
    {
        auto host = HostScope::lock(f.app.shell, f.state->host_door());
        return prepare_worker(*host);
    }

    // Waits (generously: the machine may be loaded) until the Host is in
    // `session`.
    bool wait_for_state(core::SessionState session, std::chrono::seconds limit = 60s)
    {
        // Polls the mirror rather than the Host, so the wait takes no lock that the watched
        // operation needs. The result is false if the limit passes first, so callers have to
        // assert it.
        return test_support::wait_until([&] { return f.state->session_state_mirror->load() == session; }, limit);
    }

    DictationFixture f;
};

TEST_F(WorkerOperations, PreparingFromACompletedSessionStartsTheWorkerAndReportsWhatItSays)
{
    f.start();
    // Forced, because no dictation ran here: an earlier finished session must not stand in the way
    // of a start.
    app_test::set_session_state(*f.state, core::SessionState::Completed);
    ASSERT_TRUE(prepare());
    auto const status = f.status();
    EXPECT_EQ(status.sessionState, core::SessionState::WorkerReady);
    EXPECT_EQ(status.message, "本地识别主机已就绪。");
    EXPECT_TRUE(status.workerReady);
    EXPECT_TRUE(status.workerRunning);
    EXPECT_EQ(status.engine, "mock");
    EXPECT_FALSE(status.modelLoaded);
    EXPECT_TRUE(status.modelAvailable) << "a model directory and the light engine";
    EXPECT_EQ(f.messages(), (std::vector<std::string> { "正在启动本地识别主机…" })) << "the move to workerReady is for the caller to emit";

    // A ready session keeps its state; only the health request goes out.
    app_test::set_session_state(*f.state, core::SessionState::Ready);
    ASSERT_TRUE(prepare());
    EXPECT_EQ(f.status().sessionState, core::SessionState::Ready);
    EXPECT_EQ(f.worker.methods(), (std::vector<std::string> { "health", "health" }));
}

TEST_F(WorkerOperations, AWorkerThatCannotAnswerFailsTheSessionWithTheLeadIn)
{
    // The process itself starts and then answers health with an error, so this covers a worker
    // that runs but reports that it cannot work.
    f.worker.scenario({ { { "method", "health" }, { "error", { { "code", "broken" }, { "message", "engine missing" } } } } });
    f.start();
    auto failed = prepare();
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
    EXPECT_EQ(failed.error().find("识别主机启动失败"), std::string::npos) << "the command answers the bare worker text";
    auto const status = f.status();
    EXPECT_EQ(status.sessionState, core::SessionState::Failed);
    // The status and the command's error differ by exactly this lead-in, which tells the user what
    // was being attempted.
    EXPECT_EQ(status.message, "识别主机启动失败：" + failed.error());
    EXPECT_FALSE(status.workerReady);
}

TEST_F(WorkerOperations, LoadingTheModelEndsReadyOnTheRecognitionEngine)
{
    f.start();
    // No preparation is needed beforehand: from Idle this one call starts the worker, loads the
    // model and returns the final status.
    auto loaded = load_model_inner(f.app.shell, *f.state);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->sessionState, core::SessionState::Ready);
    EXPECT_EQ(loaded->engine, "mlx");
    EXPECT_TRUE(loaded->modelLoaded);
    EXPECT_TRUE(loaded->modelAvailable);
    EXPECT_EQ(loaded->message, "模型已就绪，可以开始整句识别。");
    auto const messages = f.messages();
    // The preparation's own ready sentence is missing from the list, because the load moves
    // straight on and shows its loading message instead.
    EXPECT_EQ(messages, (std::vector<std::string> { "正在启动本地识别主机…", "正在载入本地识别模型，这可能需要一点时间…", "模型已就绪，可以开始整句识别。" }));
    auto const requests = f.worker.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first request belongs to the preparation, so the load is the one at index 1. It names
    // the engine, which is how the worker moves from mock to mlx.
    EXPECT_EQ(requests[1]["params"], (nlohmann::json { { "engine", "mlx" } }));
}

TEST_F(WorkerOperations, ALoadIsRefusedWithoutAnInstalledModelOrWhileBusy)
{
    // The last argument leaves the model uninstalled, which is the first reason for a refusal.
    f.start(dictation_test::local_rules_settings(), {}, false);
    EXPECT_EQ(load_model_inner(f.app.shell, *f.state), Result<HostStatus>(std::unexpected("请先在“转码”页面下载本地识别模型。")));
    EXPECT_FALSE(f.status().modelAvailable);

    // With the model now in place, the second refusal can only come from the busy session.
    test_support::write_model_directory(f.worker.model_dir());
    app_test::set_session_state(*f.state, core::SessionState::Recording);
    EXPECT_EQ(load_model_inner(f.app.shell, *f.state), Result<HostStatus>(std::unexpected("当前已有任务正在进行，请稍候。")));
    // Both refusals come before anything is changed or shown, so neither left a status event
    // behind.
    EXPECT_TRUE(f.app.statuses().empty());
    EXPECT_TRUE(f.worker.methods().empty()) << "no worker was asked";
}

TEST_F(WorkerOperations, AFailedLoadFailsTheSessionAndAnswersTheBareError)
{
    f.worker.scenario({ { { "method", "load" }, { "error", { { "code", "model_not_found" }, { "message", "weights unreadable" } } } } });
    f.start();
    auto failed = load_model_inner(f.app.shell, *f.state);
    ASSERT_FALSE(failed);
    // Searched for rather than compared, because the error may wrap the worker's message in
    // further text.
    EXPECT_NE(failed.error().find("weights unreadable"), std::string::npos);
    EXPECT_EQ(f.status().sessionState, core::SessionState::Failed);
    EXPECT_EQ(f.status().message, "模型载入失败：" + failed.error());
}

// While the worker loads, the Host lock is free and the status answers at
// once: `workerRunning` reads `worker_ready` and never waits on the
// worker's process lock, which the load holds for its whole exchange.
TEST_F(WorkerOperations, TheStatusAnswersWhileTheLoadHoldsTheWorker)
{
    // The worker takes the load request and never replies, so the load is still waiting when the
    // status is asked for.
    f.worker.scenario({ { { "method", "load" }, { "respond", false } } });
    f.start();
    // The worker runs before the load, so its pid can be read.
    auto const worker = (*f.state->host.lock())->worker_manager;
    ASSERT_TRUE(worker->health());
    auto const pid = worker->process_id_for_testing();
    ASSERT_TRUE(pid);
    // The load blocks its caller until the worker replies, so it needs a thread of its own.
    auto loading = std::async(std::launch::async, [&] { return load_model_inner(f.app.shell, *f.state); });
    // Reaching LoadingModel shows that the preparation is over. A status asked for earlier could
    // still show a state from before the load.
    ASSERT_TRUE(wait_for_state(core::SessionState::LoadingModel));

    auto status = get_status(*f.state);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->workerRunning);
    EXPECT_EQ(status->sessionState, core::SessionState::LoadingModel);
    // Waiting zero seconds just polls. The check stands after the status call, so it proves that
    // the status was answered while the load was in progress.
    EXPECT_EQ(loading.wait_for(0s), std::future_status::timeout) << "the load was still waiting for its reply";

    // A worker that dies in the load fails it.
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    // Waits for the load's thread to finish, so the state and message read below are final.
    auto failed = loading.get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(f.status().sessionState, core::SessionState::Failed);
    EXPECT_EQ(f.status().message, "模型载入失败：" + failed.error());
}

TEST_F(WorkerOperations, TheAutomaticLoadRunsOnlyWhenAskedForAndInstalled)
{
    struct Case {
        bool auto_load;
        bool installed;
        bool loads;
    };
    // Either condition alone must not start a load; the setting and the installed model are needed
    // together.
    for (auto const& c : std::initializer_list<Case> { { false, true, false }, { true, false, false }, { true, true, true } }) {
        SCOPED_TRACE(testing::Message() << "autoLoadModel " << c.auto_load << ", installed " << c.installed);
        // Each row needs its own settings and model directory, so it starts a fixture of its own
        // and leaves the inherited one unstarted.
        DictationFixture g;
        auto settings = dictation_test::local_rules_settings();
        settings.autoLoadModel = c.auto_load;
        g.start(settings, {}, c.installed);
        start_automatic_model_load(g.app.shell, *g.state);
        // The load runs as a background task. Without this wait the loading row could be read too
        // early, and the other rows could pass merely because nothing had happened yet.
        g.app.shell.task_runtime().wait_for_tasks_for_testing();
        EXPECT_EQ(g.status().sessionState, c.loads ? core::SessionState::Ready : core::SessionState::Idle);
        EXPECT_EQ(g.status().modelLoaded, c.loads);
        if (!c.loads) {
            // Not even a health request went out, so the conditions are decided before the worker
            // is involved.
            EXPECT_TRUE(g.worker.methods().empty());
        }
    }
}

TEST_F(WorkerOperations, ShuttingDownEndsTheWorkerAndTheRefinersAndReturnsToIdle)
{
    f.worker.scenario(nlohmann::json::array()); // counts the worker's starts
    f.start();
    ASSERT_TRUE(load_model_inner(f.app.shell, *f.state));
    auto stopped = shutdown_worker(f.app.shell, *f.state);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped->sessionState, core::SessionState::Idle);
    // The engine goes back from mlx, which the load had chosen, to mock.
    EXPECT_EQ(stopped->engine, "mock");
    EXPECT_FALSE(stopped->workerReady);
    EXPECT_FALSE(stopped->workerRunning);
    EXPECT_FALSE(stopped->modelLoaded);
    EXPECT_TRUE(stopped->modelAvailable) << "the directory is still there";
    EXPECT_EQ(stopped->message, "本地工作进程已结束。");
    // Both refiners are ended once, although this case loaded a model and refined no text.
    EXPECT_EQ(f.chatgpt->shut_down, 1);
    EXPECT_EQ(f.codex->shut_down, 1);
    // The worker is asked to end by a request of its own, which is the last one it received.
    EXPECT_EQ(f.worker.methods().back(), "shutdown");

    // Without a worker it succeeds at once; while busy it refuses.
    ASSERT_TRUE(shutdown_worker(f.app.shell, *f.state));
    // Still one start: the second shutdown did not launch a worker just to end it again.
    EXPECT_EQ(f.worker.starts(), 1);
    app_test::set_session_state(*f.state, core::SessionState::Transcribing);
    EXPECT_EQ(shutdown_worker(f.app.shell, *f.state), Result<HostStatus>(std::unexpected("录音或识别正在进行，完成后才能结束工作进程。")));
}

TEST_F(WorkerOperations, TheSelfTestRecognisesTheFixedPathOnTheLightEngineAndKeepsNothing)
{
    f.worker.scenario(nlohmann::json::array()); // counts the worker's starts
    f.worker.text("自检 通过");
    f.start();
    auto tested = run_self_test(f.app.shell, *f.state);
    ASSERT_TRUE(tested) << tested.error();
    EXPECT_EQ(tested->sessionState, core::SessionState::Completed);
    ASSERT_TRUE(tested->latestResult);
    EXPECT_EQ(tested->latestResult->recognition.finalText, "自检 通过");
    EXPECT_EQ(tested->latestResult->recognition.source, "自检");
    EXPECT_EQ(tested->latestResult->engine, "mock");
    // A recognised text could reach an insertion, the clipboard or the history. This and the next
    // two checks show that the self test leaves its text in none of them.
    EXPECT_EQ(tested->insertion, std::nullopt);
    EXPECT_EQ(f.app.clipboard->text_for_testing(), std::nullopt);
    EXPECT_TRUE(f.history().empty());
    EXPECT_EQ(f.worker.starts(), 1) << "mock without a model is not restarted";
    auto const requests = f.worker.requests();
    // Asserted rather than expected, since the parameters below mean something only if the last
    // request is the transcription.
    ASSERT_EQ(requests.back()["method"], "transcribe");
    // The self test sends a fixed language and no context, whereas a chosen audio file sends its
    // dictionary words as context and leaves the language null.
    EXPECT_EQ(requests.back()["params"], (nlohmann::json { { "audio_path", "/tmp/zorvane-self-test.wav" }, { "context", nullptr }, { "language", "zh" } }));
    EXPECT_EQ(self_test_audio_path(), "/tmp/zorvane-self-test.wav");
}

TEST_F(WorkerOperations, TheSelfTestAfterALoadSwitchesBackToTheLightEngine)
{
    f.worker.scenario(nlohmann::json::array()); // counts the worker's starts
    f.start();
    ASSERT_TRUE(load_model_inner(f.app.shell, *f.state));
    // Drops the events of the load, so that index 0 below is the first message of the self test.
    f.app.shell.clear_events();
    auto tested = run_self_test(f.app.shell, *f.state);
    ASSERT_TRUE(tested) << tested.error();
    auto const messages = f.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], "正在结束识别模型，切换到轻量自检引擎…");
    EXPECT_EQ(messages[1], "已切换到轻量自检引擎。");
    // The second start is the switch itself: the process that had loaded the model is ended and a
    // new one runs on the light engine.
    EXPECT_EQ(f.worker.starts(), 2);
    EXPECT_EQ(tested->engine, "mock");
    EXPECT_FALSE(tested->modelLoaded);
}

TEST_F(WorkerOperations, ASelfTestTheWorkerCannotRecogniseFailsWithTheLeadIn)
{
    // Health is left alone in the scenario, so the preparation succeeds and the failure arises in
    // the transcription.
    f.worker.scenario({ { { "method", "transcribe" }, { "error", { { "code", "audio_not_found" }, { "message", "no such file" } } } } });
    f.start();
    auto failed = run_self_test(f.app.shell, *f.state);
    ASSERT_FALSE(failed);
    EXPECT_EQ(f.status().sessionState, core::SessionState::Failed);
    EXPECT_EQ(f.status().message, "自检未完成：" + failed.error());
}

TEST_F(WorkerOperations, ACancelledAudioDialogAnswersTheStatusAndStartsNothing)
{
    f.start();
    // An empty path stands for a cancelled dialog. This counts as success, so the reply is the
    // unchanged status and not an error.
    f.app.dialog->answer_for_testing(std::optional<std::filesystem::path>());
    auto status = select_and_transcribe_audio(f.app.shell, *f.state);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->sessionState, core::SessionState::Idle);
    EXPECT_TRUE(f.worker.methods().empty());
    EXPECT_TRUE(f.app.statuses().empty());
    // The dialog's request is recorded even though it was cancelled, which lets its title and
    // filter be checked here.
    auto const requests = f.app.dialog->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "选择要识别的音频");
    ASSERT_EQ(requests[0].filters.size(), 1u);
    EXPECT_EQ(requests[0].filters[0].name, "音频文件");
    EXPECT_EQ(requests[0].filters[0].extensions, (std::vector<std::string> { "wav", "mp3", "m4a", "aac", "flac", "ogg", "opus" }));
}

TEST_F(WorkerOperations, AChosenAudioFileIsRecognisedRefinedAndKeptButNotCopied)
{
    f.worker.text("嗯 会议 纪要");
    // The entry replaces the word with itself, so it cannot alter the text, yet its word still
    // shows up as the context sent to the worker.
    f.start(dictation_test::local_rules_settings(), { { .id = "d1", .spoken = "纪要", .replacement = "纪要" } });
    // The extension is in upper case on purpose: the filter lists mp3 in lower case, and the file
    // must be recognised all the same.
    auto const audio = f.app.scratch.path() / "会议.MP3";
    test_support::write_file(audio, test_support::mp3_frame_bytes());
    f.app.dialog->answer_for_testing(std::optional(audio));
    auto done = select_and_transcribe_audio(f.app.shell, *f.state);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->sessionState, core::SessionState::Completed);
    ASSERT_TRUE(done->latestResult);
    // The local rules removed the filler word at the front: the worker said \"嗯 会议 纪要\" and \"会议
    // 纪要\" remains.
    EXPECT_EQ(done->latestResult->recognition.finalText, "会议 纪要");
    EXPECT_EQ(done->latestResult->recognition.source, "音频文件");
    EXPECT_EQ(done->insertion, std::nullopt);
    EXPECT_EQ(f.app.clipboard->text_for_testing(), std::nullopt);
    ASSERT_EQ(f.history().size(), 1u);

    auto const requests = f.worker.requests();
    ASSERT_EQ(requests.back()["method"], "transcribe");
    EXPECT_EQ(requests.back()["params"], (nlohmann::json { { "audio_path", audio.string() }, { "context", "纪要" }, { "language", nullptr } }));
    auto const messages = f.messages();
    // Only the presence of this sentence is required, so other messages may come before or after
    // it.
    EXPECT_NE(std::ranges::find(messages, "正在识别整段音频…"), messages.end());
}

// The replies of commands that end with a status: the history count the
// data file holds, and the snapshot the last event carried, never the
// Host's own older copy of the counts.
TEST_F(WorkerOperations, RepliesCarryTheCountsOfTheDataFileAndTheLastEventsSnapshot)
{
    f.worker.text("会议 纪要");
    f.start(dictation_test::local_rules_settings());
    auto const audio = f.app.scratch.path() / "会议.wav";
    test_support::write_file(audio, test_support::pcm_wav_bytes(16000));
    // The history figure is the total expected after the step, not the increase: two audio files
    // bring it to 2, and the shutdown and the self test leave it there.
    struct Step {
        char const* name;
        std::function<Result<HostStatus>()> run;
        std::size_t history;
    };
    std::vector<Step> const steps {
        { "the first audio file", [&] { return select_and_transcribe_audio(f.app.shell, *f.state); }, 1 },
        { "the second audio file", [&] { return select_and_transcribe_audio(f.app.shell, *f.state); }, 2 },
        { "the worker's shutdown", [&] { return shutdown_worker(f.app.shell, *f.state); }, 2 },
        { "the self test", [&] { return run_self_test(f.app.shell, *f.state); }, 2 },
    };
    for (auto const& step : steps) {
        // Set again before each step, because an audio step needs a fresh answer; the shutdown and
        // the self test have no use for it.
        f.app.dialog->answer_for_testing(std::optional(audio));
        auto reply = step.run();
        ASSERT_TRUE(reply) << step.name << ": " << reply.error();
        EXPECT_EQ(f.history().size(), step.history) << step.name;
        EXPECT_EQ(reply->historyCount, step.history) << step.name;
        auto const statuses = f.app.statuses();
        ASSERT_FALSE(statuses.empty()) << step.name;
        // Both sides are compared as parsed JSON, so the values count, including the ordering
        // mark, and not the layout of the text.
        EXPECT_EQ(statuses.back(), nlohmann::json::parse(reply->to_json())) << step.name;
    }
}

TEST_F(WorkerOperations, AnAudioFileTheWorkerCannotReadFailsWithTheLeadIn)
{
    f.start();
    // Nothing was written at this path. The session has to end in Failed rather than stay busy,
    // and no entry may be kept.
    f.app.dialog->answer_for_testing(std::optional(f.app.scratch.path() / "missing.wav"));
    auto failed = select_and_transcribe_audio(f.app.shell, *f.state);
    ASSERT_FALSE(failed);
    EXPECT_EQ(f.status().sessionState, core::SessionState::Failed);
    EXPECT_EQ(f.status().message, "音频识别失败：" + failed.error());
    EXPECT_TRUE(f.history().empty());
}

// The worker decodes the chosen file as the real engine would: what is not
// audio fails the recognition with the worker's own error, which the
// status shows, and nothing reaches the history.
TEST_F(WorkerOperations, AFileThatIsNotAudioFailsAndKeepsNothing)
{
    f.start(dictation_test::local_rules_settings());
    // A fixed formula gives the same bytes on every run. They begin with 13 and 151, so the
    // content cannot be taken for a file that starts with RIFF.
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    struct Case {
        char const* name;
        std::string file_name;
        std::string content;
        std::string why;
    };
    // The file without samples has a proper WAV header, so it gets past the RIFF check that stops
    // the first two and fails for a reason of its own.
    Case const cases[] = {
        { "a text file named .wav", "notes.wav", "会议纪要\n第二行\n", "not a PCM WAV file (file does not start with RIFF id)" },
        { "random bytes named .wav", "noise.wav", noise, "not a PCM WAV file (file does not start with RIFF id)" },
        { "a WAV of no samples", "empty.wav", test_support::pcm_wav_bytes(0), "the file holds no samples" },
        { "a text file named .mp3", "notes.mp3", "会议纪要\n", "not a valid MP3 file" },
    };
    // The files go through one fixture in turn, so from the second on each begins in a Failed
    // session. This also shows that a failure does not block the next attempt.
    for (auto const& c : cases) {
        auto const audio = f.app.scratch.path() / c.file_name;
        test_support::write_file(audio, c.content);
        f.app.dialog->answer_for_testing(std::optional(audio));
        auto failed = select_and_transcribe_audio(f.app.shell, *f.state);
        ASSERT_FALSE(failed) << c.name;
        // The full text is compared: the worker's error code in brackets, then the path of the
        // file, then the reason from the table.
        EXPECT_EQ(failed.error(), "worker error (invalid_audio): cannot decode audio file " + audio.string() + ": " + c.why) << c.name;
        EXPECT_EQ(f.status().sessionState, core::SessionState::Failed) << c.name;
        EXPECT_EQ(f.status().message, "音频识别失败：" + failed.error()) << c.name;
        EXPECT_FALSE(f.status().latestResult) << c.name;
        EXPECT_TRUE(f.history().empty()) << c.name;
    }
}

TEST_F(WorkerOperations, TheModelStatusFollowsTheDirectory)
{
    f.start(dictation_test::local_rules_settings(), {}, false);
    auto status = get_model_status(*f.state);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->installed);
    EXPECT_FALSE(f.status().modelAvailable);

    // The directory appears while the application is running. Both answers change without a
    // restart, so neither may rest on what was found at the start.
    test_support::write_model_directory(f.worker.model_dir());
    status = get_model_status(*f.state);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->installed);
    EXPECT_TRUE(f.status().modelAvailable);
    EXPECT_TRUE(f.app.statuses().empty()) << "no status event";
}

}
}
