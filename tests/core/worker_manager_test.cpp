// The worker client against the real stand-in worker, started as a child
// process by /usr/bin/python3. The stand-in misbehaves on purpose when a
// scenario file tells it to, and logs every request line it receives.
#include "core/worker_manager.h"

#include "core/thread.h"
#include "support/audio_file_bytes.h"
#include "support/ends_by_itself.h"
#include "support/file_contents.h"
#include "support/process_watch.h"
#include "support/scratch_directory.h"
#include "support/session_descendant.h"
#include "support/standin_worker.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace {

using namespace std::chrono_literals;
using core::WorkerError;

using test_support::process_has_ended;
using test_support::source_root;
using test_support::wait_until_ended;

bool process_is_gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

int reader_threads()
{
    return test_support::threads_named("zorvane-worker-");
}

class WorkerClient : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_scratch.path().empty()); }

    std::filesystem::path model_dir() const { return m_standin.model_dir(); }
    core::WorkerConfig config(std::chrono::nanoseconds timeout = 30s) const { return m_standin.config(timeout); }
    // The rules of a scenario; worker starts are counted across processes.
    void scenario(nlohmann::json rules, nlohmann::json extra = nlohmann::json::object()) { m_standin.scenario(std::move(rules), std::move(extra)); }
    int starts() const { return m_standin.starts(); }
    std::vector<std::string> request_lines() const { return m_standin.request_lines(); }
    std::vector<nlohmann::json> requests() const { return m_standin.requests(); }

    test_support::StandinWorker m_standin;
    test_support::ScratchDirectory const& m_scratch { m_standin.scratch() };
};

TEST_F(WorkerClient, ConfigCreateUsesTheFixedTimeout)
{
    auto config = core::WorkerConfig::create("python3", "w.py", "/m", "mock");
    EXPECT_EQ(config.python, "python3");
    EXPECT_EQ(config.script, "w.py");
    EXPECT_EQ(config.model, "/m");
    EXPECT_EQ(config.engine, "mock");
    EXPECT_EQ(config.request_timeout, std::chrono::seconds(120));
}

TEST_F(WorkerClient, FirstRequestStartsTheWorkerAndCountsFromOne)
{
    core::WorkerManager worker(config());
    EXPECT_FALSE(worker.is_running()) << "nothing runs before the first request";
    EXPECT_FALSE(worker.process_id_for_testing());

    auto health = worker.health();
    ASSERT_TRUE(health) << health.error().text();
    EXPECT_TRUE(health->worker_ready);
    EXPECT_EQ(health->engine, "mock");
    EXPECT_EQ(health->protocol_version, 1u);
    EXPECT_TRUE(worker.is_running());
    EXPECT_EQ(reader_threads(), 1);

    ASSERT_TRUE(worker.health());
    auto lines = request_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"version":1,"id":"req-1","method":"health","params":{}})");
    EXPECT_EQ(lines[1], R"({"version":1,"id":"req-2","method":"health","params":{}})");
}

TEST_F(WorkerClient, CommandLineOfTheWorker)
{
    core::WorkerManager worker(config());
    ASSERT_TRUE(worker.health());
    pid_t pid = worker.process_id_for_testing().value();
    std::string cmdline = test_support::read_file("/proc/" + std::to_string(pid) + "/cmdline").value_or("");
    std::string expected = std::string("/usr/bin/python3") + '\0' + config().script.string() + '\0' + "--engine" + '\0' + "mock" + '\0'
        + "--model" + '\0' + model_dir().string() + '\0' + "--log-level" + '\0' + "WARNING" + '\0';
    EXPECT_EQ(cmdline, expected);
    EXPECT_EQ(::getpgid(pid), pid) << "the worker leads a process group of its own";
}

TEST_F(WorkerClient, MethodsAndTheirParameters)
{
    // Six files make a model directory that "mlx" accepts.
    for (char const* name : { "config.json", "merges.txt", "quantization_config.json", "tokenizer_config.json", "vocab.json", "weights.safetensors" })
        test_support::write_file(model_dir() / name, "{}");
    ::setenv("ZORVANE_STANDIN_TEXT", "你好", 1);
    core::WorkerManager worker(config());

    auto load = worker.load("mlx");
    ASSERT_TRUE(load) << load.error().text();
    EXPECT_TRUE(load->ready);
    EXPECT_EQ(load->engine, "mlx");

    std::string audio = m_scratch.file("a \"quoted\"\nname.wav");
    test_support::write_file(audio, test_support::pcm_wav_bytes(1600));
    auto transcription = worker.transcribe({ .audio_path = audio });
    ASSERT_TRUE(transcription) << transcription.error().text();
    EXPECT_EQ(transcription->text, "你好");

    auto started = worker.stream_start({});
    ASSERT_TRUE(started) << started.error().text();
    int16_t const samples[] = { 0, 1, -1, 32767, -32768 };
    auto fed = worker.stream_feed(samples, 16000);
    ASSERT_TRUE(fed) << fed.error().text();
    EXPECT_EQ(fed->chunks_processed, 1u);
    auto finished = worker.stream_finish();
    ASSERT_TRUE(finished) << finished.error().text();
    EXPECT_EQ(finished->text, "你好");
    EXPECT_TRUE(finished->finalized);
    ASSERT_TRUE(worker.stream_start({ .language = std::nullopt, .context = "词典" }));
    auto cancelled = worker.stream_cancel();
    ASSERT_TRUE(cancelled) << cancelled.error().text();
    EXPECT_TRUE(*cancelled);

    auto lines = request_lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], R"({"version":1,"id":"req-1","method":"load","params":{"engine":"mlx"}})");
    // The line feed and the quotes of the path are escaped, so the request
    // stays on one line.
    EXPECT_EQ(lines[1], R"({"version":1,"id":"req-2","method":"transcribe","params":{"audio_path":")" + m_scratch.path().string()
            + R"(/a \"quoted\"\nname.wav","context":null,"language":null}})");
    EXPECT_EQ(lines[2], R"({"version":1,"id":"req-3","method":"stream_start","params":{"chunk_size_seconds":4.0,"context":"",)"
                        R"("endpointing_mode":"energy","finalization_mode":"accuracy","language":"zh","max_context_seconds":30.0}})");
    EXPECT_EQ(lines[3], R"({"version":1,"id":"req-4","method":"stream_feed","params":{"pcm_s16le_base64":"AAABAP///38AgA==","sample_rate":16000}})");
    EXPECT_EQ(lines[4], R"({"version":1,"id":"req-5","method":"stream_finish","params":{}})");
    EXPECT_EQ(lines[5], R"({"version":1,"id":"req-6","method":"stream_start","params":{"chunk_size_seconds":4.0,"context":"词典",)"
                        R"("endpointing_mode":"energy","finalization_mode":"accuracy","language":null,"max_context_seconds":30.0}})");
    EXPECT_EQ(lines[6], R"({"version":1,"id":"req-7","method":"stream_cancel","params":{}})");
}

TEST_F(WorkerClient, TranscribeWithLanguageAndContext)
{
    core::WorkerManager worker(config());
    std::string audio = m_scratch.file("b.wav");
    test_support::write_file(audio, test_support::pcm_wav_bytes(160));
    ASSERT_TRUE(worker.transcribe({ .audio_path = audio, .language = "zh", .context = "上下文" }));
    auto sent = requests().at(0)["params"];
    EXPECT_EQ(sent, nlohmann::json({ { "audio_path", audio }, { "context", "上下文" }, { "language", "zh" } }));
}

TEST_F(WorkerClient, RefusedBeforeAnythingIsSent)
{
    core::WorkerManager worker(config());
    struct Case {
        char const* name;
        std::function<std::optional<WorkerError>()> call;
        WorkerError error;
    };
    auto error_of = [](auto result) -> std::optional<WorkerError> {
        if (result)
            return std::nullopt;
        return result.error();
    };
    Case const cases[] = {
        { "relative path", [&] { return error_of(worker.transcribe({ .audio_path = "relative/a.wav" })); },
            WorkerError::Protocol { "audio path must be absolute before crossing the worker boundary" } },
        { "path not UTF-8", [&] { return error_of(worker.transcribe({ .audio_path = "/tmp/\xFF.wav" })); },
            WorkerError::Json { "path contains invalid UTF-8 characters" } },
        { "empty chunk", [&] { return error_of(worker.stream_feed({}, 16000)); },
            WorkerError::Protocol { "stream audio chunk must not be empty" } },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.call(), c.error) << c.name;
        EXPECT_FALSE(worker.is_running()) << c.name;
    }
    EXPECT_TRUE(worker.shutdown()) << "shutdown without a worker succeeds";
    EXPECT_FALSE(worker.is_running());
    EXPECT_TRUE(request_lines().empty());
    EXPECT_EQ(reader_threads(), 0);
}

struct FailureCase {
    char const* name;
    nlohmann::json rule; // applied to the first "health" of the first worker
    std::string error;   // the display text
    bool worker_stopped;
};

void PrintTo(FailureCase const& c, std::ostream* out)
{
    *out << c.name;
}

class WorkerFailure
    : public WorkerClient
    , public testing::WithParamInterface<FailureCase> { };

// Each broken exchange of the failure table, one misbehaviour at a time:
// the error the caller sees, and whether the next request needs a new
// worker.
TEST_P(WorkerFailure, ErrorAndWhatBecomesOfTheWorker)
{
    auto const& c = GetParam();
    nlohmann::json rule = c.rule;
    rule.update({ { "method", "health" }, { "occurrence", 1 }, { "process", 1 } });
    scenario({ rule });
    core::WorkerManager worker(config());
    auto failed = worker.health();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), c.error);
    EXPECT_EQ(worker.is_running(), !c.worker_stopped);
    auto next = worker.health();
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(starts(), c.worker_stopped ? 2 : 1);
    EXPECT_EQ(requests().back()["id"], "req-2") << "numbers go on rising across restarts";
}

FailureCase const kFailures[] = {
    { "ErrorObject", { { "error", { { "code", "busy" }, { "message", "try later" }, { "details", { { "n", 1 } } } } } },
        "worker error (busy): try later", false },
    { "ResultOfTheWrongShape", { { "drop", { "engine" } } },
        "worker error (invalid_response): worker result has an unexpected shape: missing field `engine`", false },
    { "ResultAbsent", { { "result", nullptr } }, "worker protocol error: response must contain exactly one of result or error", true },
    { "WrongId", { { "id", "other-1" } }, "worker response id mismatch: expected req-1, got other-1", true },
    { "EmptyId", { { "id", "" } }, "worker protocol error: response id is empty", true },
    { "BlankLine", { { "raw", "" } }, "worker protocol error: invalid worker response JSON: EOF while parsing a value at line 1 column 0", true },
    { "LogLine", { { "before", { "INFO loading the model" } } },
        "worker protocol error: invalid worker response JSON: expected value at line 1 column 1", true },
    { "Version2", { { "version", 2 } }, "worker protocol error: unsupported worker protocol version: 2", true },
    { "ExitWithoutAnswer", { { "respond", false }, { "exit", 3 } }, "worker exited before responding", true },
    { "OutputClosed", { { "respond", false }, { "close_stdout", true } }, "worker exited before responding", true },
};

INSTANTIATE_TEST_SUITE_P(Table, WorkerFailure, testing::ValuesIn(kFailures),
    [](testing::TestParamInfo<FailureCase> const& info) { return std::string(info.param.name); });

// A small worker of its own for the cases the stand-in cannot produce.
std::filesystem::path write_script(test_support::ScratchDirectory const& scratch, std::string const& name, std::string const& body)
{
    std::filesystem::path script = scratch.path() / name;
    test_support::write_file(script, body);
    return script;
}

TEST_F(WorkerClient, InvalidUtf8OutputIsAReadError)
{
    // The stand-in writes only UTF-8, so a script writes the bad byte.
    auto cfg = config();
    cfg.script = write_script(m_scratch, "not_utf8.py",
        "import sys\n"
        "sys.stdin.readline()\n"
        "sys.stdout.buffer.write(b'{\"version\":1,\"id\":\"\\xc3\"}\\n'); sys.stdout.flush()\n"
        "sys.stdin.readline()\n");
    core::WorkerManager worker(cfg);
    auto failed = worker.health();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "worker protocol error: stream did not contain valid UTF-8");
    EXPECT_FALSE(worker.is_running());
}

// The worker is started under the ordinary time-out (starting Python on a
// loaded machine can take seconds); only the exchange under test gets the
// short one.
constexpr auto kShortTimeout = 1s;

TEST_F(WorkerClient, LateAnswerAfterTheTimeoutReachesNobody)
{
    // The second reply is held until the test lets it go, which it does
    // only once the request has ended: the wait can end at the time-out
    // alone.
    auto const release = m_scratch.file("release");
    scenario({ { { "method", "health" }, { "occurrence", 2 }, { "process", 1 }, { "wait_for_file", release } } });
    core::WorkerManager worker(config());
    ASSERT_TRUE(worker.health());
    worker.set_request_timeout_for_testing(kShortTimeout);
    std::optional<core::WorkerResult<core::HealthInfo>> failed;
    std::chrono::steady_clock::duration took {};
    bool const ended = test_support::ends_by_itself(
        [&] {
            auto const start = std::chrono::steady_clock::now();
            failed = worker.health();
            took = std::chrono::steady_clock::now() - start;
        },
        [&] { test_support::write_file(release, ""); });
    test_support::write_file(release, "");
    EXPECT_TRUE(ended) << "the wait ends at the time-out, not at the late reply";
    ASSERT_TRUE(failed);
    ASSERT_FALSE(*failed);
    EXPECT_EQ(failed->error().text(), "worker request timed out: req-2");
    EXPECT_GE(took, kShortTimeout);
    EXPECT_FALSE(worker.is_running());
    worker.set_request_timeout_for_testing(30s);

    // The late reply died with the first worker: a new one answers the
    // next request with its own id.
    auto next = worker.health();
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(starts(), 2);
}

// Answers that arrive while no request waits (a second answer, or a worker
// that keeps writing while idle) are dropped as they arrive: the queue
// never holds them, and the next request gets its own reply from the same
// worker.
TEST_F(WorkerClient, AnswersNobodyWaitsForAreDroppedAsTheyArrive)
{
    std::string const stale = R"({"version":1,"id":"{id}","result":{"worker_ready":true,"engine":"mock","engine_available":true,"model_loaded":false,"protocol_version":1}})";
    struct Case {
        char const* name;
        nlohmann::json rule;
        std::uint64_t dropped;
    };
    Case const cases[] = {
        { "the first answer written twice", { { "repeat", 2 } }, 1 },
        { "an idle worker writing 20,000 stale answers", { { "after", std::vector<std::string>(20'000, stale) } }, 20'000 },
    };
    for (auto const& c : cases) {
        nlohmann::json rule = c.rule;
        rule["method"] = "health";
        rule["occurrence"] = 1;
        scenario({ rule });
        core::WorkerManager worker(config());
        ASSERT_TRUE(worker.health()) << c.name;
        pid_t const pid = worker.process_id_for_testing().value();
        EXPECT_TRUE(test_support::wait_until([&] { return worker.dropped_lines_for_testing() == c.dropped; }))
            << c.name << ": dropped " << worker.dropped_lines_for_testing().value_or(0);
        auto next = worker.health();
        ASSERT_TRUE(next) << c.name << ": " << next.error().text();
        EXPECT_EQ(worker.process_id_for_testing(), pid) << c.name;
        EXPECT_EQ(worker.dropped_lines_for_testing(), c.dropped) << c.name;
    }
}

TEST_F(WorkerClient, ErrorReplyLeavesTheSameWorkerRunning)
{
    scenario({ { { "method", "load" }, { "error", { { "code", "model_not_found" }, { "message", "no model" } } } } });
    core::WorkerManager worker(config());
    ASSERT_TRUE(worker.health());
    pid_t pid = worker.process_id_for_testing().value();
    auto load = worker.load("mlx");
    ASSERT_FALSE(load);
    EXPECT_EQ(load.error(), WorkerError(WorkerError::Worker { "model_not_found", "no model" }));
    ASSERT_TRUE(worker.health());
    EXPECT_EQ(worker.process_id_for_testing(), pid);
}

TEST_F(WorkerClient, WorkerExitingBetweenRequestsIsReplacedSilently)
{
    scenario({ { { "method", "health" }, { "occurrence", 1 }, { "process", 1 }, { "exit", 0 } } });
    core::WorkerManager worker(config());
    ASSERT_TRUE(worker.health());
    pid_t first = worker.process_id_for_testing().value();
    ASSERT_TRUE(wait_until_ended(first));
    auto next = worker.health();
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_NE(worker.process_id_for_testing(), first);
    EXPECT_TRUE(process_is_gone(first)) << "the exited worker was reaped";
    EXPECT_EQ(starts(), 2);
}

TEST_F(WorkerClient, IsRunningReapsAnExitedWorker)
{
    scenario({ { { "method", "health" }, { "occurrence", 1 }, { "exit", 0 } } });
    core::WorkerManager worker(config());
    ASSERT_TRUE(worker.health());
    pid_t pid = worker.process_id_for_testing().value();
    ASSERT_TRUE(wait_until_ended(pid));
    EXPECT_FALSE(worker.is_running());
    EXPECT_FALSE(worker.process_id_for_testing());
    EXPECT_TRUE(process_is_gone(pid));
    EXPECT_EQ(reader_threads(), 0) << "its reader was joined";
    EXPECT_FALSE(worker.is_running()) << "and nothing was started";
    EXPECT_EQ(starts(), 1);
}

// What the windows show of the worker comes from here: what the running
// process last said of itself, forgotten with the process, and read
// without waiting for an exchange in progress.
TEST_F(WorkerClient, TheObservationIsWhatTheRunningWorkerLastSaidOfItself)
{
    for (char const* name : { "config.json", "merges.txt", "quantization_config.json", "tokenizer_config.json", "vocab.json", "weights.safetensors" })
        test_support::write_file(model_dir() / name, "{}");
    core::WorkerManager worker(config());
    EXPECT_EQ(worker.observe(), core::WorkerObservation {}) << "nothing runs before the first request";

    auto health = worker.health();
    ASSERT_TRUE(health) << health.error().text();
    EXPECT_EQ(worker.observe(), (core::WorkerObservation { .running = true, .ready = true, .engine = "mock", .model_loaded = health->model_loaded }));
    auto load = worker.load("mlx");
    ASSERT_TRUE(load) << load.error().text();
    EXPECT_EQ(worker.observe(), (core::WorkerObservation { .running = true, .ready = true, .engine = "mlx", .model_loaded = true }));

    auto const pid = worker.process_id_for_testing().value();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(wait_until_ended(pid));
    EXPECT_EQ(worker.observe(), core::WorkerObservation {}) << "a killed worker has no model and answers nothing";
    EXPECT_TRUE(process_is_gone(pid)) << "it was reaped";

    // A new process has said nothing yet of its model.
    ASSERT_TRUE(worker.health());
    EXPECT_FALSE(worker.observe().model_loaded);
    EXPECT_EQ(worker.observe().engine, "mock");
    ASSERT_TRUE(worker.shutdown());
    EXPECT_EQ(worker.observe(), core::WorkerObservation {});
}

TEST_F(WorkerClient, TheObservationNeverWaitsForAnExchangeInProgress)
{
    scenario({ { { "method", "load" }, { "respond", false } } });
    core::WorkerManager worker(config(120s));
    ASSERT_TRUE(worker.health());
    auto const pid = worker.process_id_for_testing().value();
    std::atomic<bool> answered { false };
    auto loading = core::start_named_thread("zorvane-test-load", [&] {
        (void)worker.load("mlx");
        answered = true;
    }).value();
    ASSERT_TRUE(test_support::wait_until([&] { return request_lines().size() == 2; })) << "the load reached the worker";

    // The load holds the process lock until the worker answers, which it
    // never does; the observation answers meanwhile.
    EXPECT_EQ(worker.observe(), (core::WorkerObservation { .running = true, .ready = true, .engine = "mock", .model_loaded = false }));
    EXPECT_FALSE(answered) << "the load was still waiting";

    // The worker dies in the load: the load ends, and so does the worker's
    // observation.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(loading.join());
    EXPECT_EQ(worker.observe(), core::WorkerObservation {});
}

TEST_F(WorkerClient, ShutdownStopsTheWorker)
{
    core::WorkerManager worker(config());
    ASSERT_TRUE(worker.health());
    pid_t pid = worker.process_id_for_testing().value();
    ASSERT_TRUE(worker.shutdown());
    EXPECT_FALSE(worker.process_id_for_testing());
    EXPECT_TRUE(process_is_gone(pid));
    EXPECT_EQ(request_lines().back(), R"({"version":1,"id":"req-2","method":"shutdown","params":{}})");
    ASSERT_TRUE(worker.shutdown()) << "nothing left to stop";
    EXPECT_EQ(request_lines().size(), 2u);
}

TEST_F(WorkerClient, ShutdownNotAcknowledgedLeavesTheWorkerRunning)
{
    scenario({ { { "method", "shutdown" }, { "result", { { "shutting_down", false } } } } });
    core::WorkerManager worker(config());
    ASSERT_TRUE(worker.health());
    pid_t pid = worker.process_id_for_testing().value();
    auto result = worker.shutdown();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "worker protocol error: worker shutdown response was not acknowledged");
    EXPECT_TRUE(worker.is_running());
    EXPECT_EQ(worker.process_id_for_testing(), pid);
}

TEST_F(WorkerClient, WorkerThatStopsReadingCannotHoldTheWrite)
{
    // "hang": the worker stops reading its input; a chunk larger than the
    // pipe can hold blocks the write until the request's deadline.
    scenario({ { { "method", "health" }, { "hang", true } } });
    core::WorkerManager worker(config());
    ASSERT_TRUE(worker.health());
    worker.set_request_timeout_for_testing(kShortTimeout);
    pid_t const pid = worker.process_id_for_testing().value();
    std::vector<int16_t> samples(200000, 7);
    std::optional<core::WorkerResult<core::StreamingTranscriptionInfo>> fed;
    std::chrono::steady_clock::duration took {};
    // The worker never reads again: only the deadline can end the write.
    bool const ended = test_support::ends_by_itself(
        [&] {
            auto const start = std::chrono::steady_clock::now();
            fed = worker.stream_feed(samples, 16000);
            took = std::chrono::steady_clock::now() - start;
        },
        [&] { ::kill(pid, SIGKILL); });
    EXPECT_TRUE(ended) << "the write ends at the request's deadline";
    ASSERT_TRUE(fed);
    ASSERT_FALSE(*fed);
    EXPECT_EQ(fed->error().text(), "worker I/O error: could not write request: Connection timed out");
    EXPECT_GE(took, kShortTimeout);
    EXPECT_FALSE(worker.is_running());
}

TEST_F(WorkerClient, WriteToAClosedInputIsAnIoError)
{
    // A worker that answers its first request with its input already
    // closed: the next write meets a pipe without a reader.
    auto script = write_script(m_scratch, "closes_input.py", "import json, os, sys, time\n"
                       "request = json.loads(sys.stdin.readline())\n"
                       "os.close(0)\n"
                       "reply = {'version': 1, 'id': request['id'], 'result': {'worker_ready': True, 'engine': 'mock',\n"
                       "         'engine_available': True, 'model_loaded': False, 'protocol_version': 1}}\n"
                       "sys.stdout.write(json.dumps(reply) + '\\n'); sys.stdout.flush()\n"
                       "time.sleep(60)\n");
    auto cfg = config();
    cfg.script = script;
    core::WorkerManager worker(cfg);
    ASSERT_TRUE(worker.health());
    auto failed = worker.health();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "worker I/O error: could not write request: Broken pipe");
    EXPECT_FALSE(worker.is_running());
}

TEST_F(WorkerClient, StoppingNeverHangsOnADescendantHoldingTheOutput)
{
    // The worker leaves a child behind that keeps its output open and then
    // exits without answering, so the output never ends by itself.
    // The child lives until the test ends it and writes its pid first.
    auto const child_pid = m_scratch.file("child.pid");
    auto script = write_script(m_scratch, "leaves_a_child.py", "import os, signal, sys\n"
                       "sys.stdin.readline()\n"
                       "if os.fork() == 0:\n"
                       "    with open('" + child_pid + "', 'w') as f: f.write(str(os.getpid()))\n"
                       "    while True: signal.pause()\n"
                       "os._exit(0)\n");
    auto cfg = config(300ms);
    cfg.script = script;
    auto end_child = [&] {
        if (auto text = test_support::read_file(child_pid); text && !text->empty())
            ::kill(static_cast<pid_t>(std::stol(*text)), SIGKILL);
    };
    // However the case ends, the child goes once it has written its pid.
    struct EndsTheChild {
        std::function<void()> end;
        std::filesystem::path pid_file;
        ~EndsTheChild()
        {
            test_support::wait_until([&] { return test_support::read_file(pid_file).value_or("") != ""; });
            end();
        }
    } const ends_the_child { end_child, child_pid };
    std::optional<core::WorkerResult<core::HealthInfo>> failed;
    // The request and the client's going away, while the child holds the
    // output.
    bool const ended = test_support::ends_by_itself(
        [&] {
            core::WorkerManager worker(cfg);
            failed = worker.health();
        },
        end_child);
    EXPECT_TRUE(ended) << "the request and the stop end while the child still holds the output";
    ASSERT_TRUE(failed);
    ASSERT_FALSE(*failed);
    EXPECT_EQ(failed->error().text(), "worker request timed out: req-1");
    EXPECT_EQ(reader_threads(), 0);
}

struct SessionDescendantCase {
    char const* name;
    nlohmann::json rules; // the stand-in's scenario
    // The calls of the case; each must end as if the descendant were not there.
    std::function<void(core::WorkerManager&)> run;
};

// A worker that leaves a descendant in a session of its own holding its
// output: the group kill cannot end it, so the output stays open until the
// test ends the descendant. No wait of the client may follow it: a request
// ends at its time-out, or when the worker itself exits, and stopping a
// worker (after a time-out, after a shutdown, when an exited worker is
// replaced, when the client goes away) returns at once.
TEST_F(WorkerClient, ADescendantInASessionOfItsOwnHoldsNoWait)
{
    SessionDescendantCase const cases[] = {
        { "a request without an answer ends at its time-out",
            { { { "method", "health" }, { "occurrence", 2 }, { "process", 1 }, { "respond", false } } },
            [](core::WorkerManager& worker) {
                ASSERT_TRUE(worker.health());
                worker.set_request_timeout_for_testing(kShortTimeout);
                auto failed = worker.health();
                ASSERT_FALSE(failed);
                EXPECT_EQ(failed.error().text(), "worker request timed out: req-2");
                EXPECT_FALSE(worker.is_running());
            } },
        { "a shutdown after an answer", nlohmann::json::array(),
            [](core::WorkerManager& worker) {
                ASSERT_TRUE(worker.health());
                auto done = worker.shutdown();
                EXPECT_TRUE(done) << done.error().text();
                EXPECT_FALSE(worker.is_running());
            } },
        { "a worker that ended is replaced", nlohmann::json::array(),
            [](core::WorkerManager& worker) {
                ASSERT_TRUE(worker.health());
                // The worker alone ends; the output stays open all the same.
                pid_t const pid = worker.process_id_for_testing().value();
                ASSERT_EQ(::kill(pid, SIGKILL), 0);
                ASSERT_TRUE(wait_until_ended(pid));
                auto next = worker.health();
                EXPECT_TRUE(next) << next.error().text();
            } },
        { "a worker that exits during a request is noticed before the time-out",
            { { { "method", "health" }, { "occurrence", 2 }, { "process", 1 }, { "respond", false }, { "exit", 3 } } },
            [](core::WorkerManager& worker) {
                ASSERT_TRUE(worker.health());
                // Far beyond the case's limit: only the worker's exit can
                // end this request in time.
                worker.set_request_timeout_for_testing(60s);
                auto failed = worker.health();
                ASSERT_FALSE(failed);
                EXPECT_EQ(failed.error().text(), "worker exited before responding");
                auto next = worker.health();
                EXPECT_TRUE(next) << next.error().text();
            } },
        { "the client going away", nlohmann::json::array(),
            [](core::WorkerManager& worker) { ASSERT_TRUE(worker.health()); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_scratch.file("starts"));
        scenario(c.rules);
        test_support::ScratchDirectory wrapper_dir;
        test_support::SessionDescendant descendant(wrapper_dir.path(), "/usr/bin/python3");
        auto cfg = config();
        cfg.python = descendant.script();
        bool const ended = test_support::ends_by_itself(
            [&] {
                core::WorkerManager worker(cfg);
                c.run(worker);
            },
            [&] { descendant.end_all(); });
        EXPECT_TRUE(ended) << "the calls and the stop end while the descendant holds the output";
        EXPECT_EQ(reader_threads(), 0);
        EXPECT_TRUE(descendant.first_alive()) << "the descendant must outlive the worker for the case to mean anything";
    }
}

TEST_F(WorkerClient, AnEndlessReplyLineIsCappedAndRestartsTheWorker)
{
    // The first worker answers with a line that never ends (100 MB of "x"
    // and then silence); the next one answers properly.
    auto script = write_script(m_scratch, "endless_line.sh",
        "read line\n"
        "if [ ! -e '" + m_scratch.file("flooded") + "' ]; then\n"
        "    touch '" + m_scratch.file("flooded") + "'\n"
        "    head -c 100000000 /dev/zero | tr '\\0' x\n"
        "    exec sleep 60\n"
        "fi\n"
        "id=$(printf '%s' \"$line\" | sed 's/.*\"id\":\"\\([^\"]*\\)\".*/\\1/')\n"
        "printf '{\"version\":1,\"id\":\"%s\",\"result\":{\"worker_ready\":true,\"engine\":\"mock\",\"engine_available\":true,\"model_loaded\":false,\"protocol_version\":1}}\\n' \"$id\"\n"
        "exec sleep 60\n");
    auto cfg = config(20s);
    cfg.python = "/bin/sh";
    cfg.script = script;
    core::WorkerManager worker(cfg);
    auto failed = worker.health();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "worker protocol error: worker reply line is longer than 16777216 bytes");
    EXPECT_FALSE(worker.is_running()) << "the worker is stopped as for any protocol error";
    auto next = worker.health();
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_TRUE(worker.is_running());
}

TEST_F(WorkerClient, StartFailure)
{
    auto cfg = config();
    cfg.python = "/nonexistent-zorvane/python3";
    core::WorkerManager worker(cfg);
    auto failed = worker.health();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(),
        "worker I/O error: could not start " + cfg.script.string() + " with /nonexistent-zorvane/python3: No such file or directory");
    EXPECT_FALSE(worker.is_running());
}

TEST_F(WorkerClient, PoisonedLock)
{
    core::WorkerManager worker(config());
    ASSERT_TRUE(worker.health());
    pid_t pid = worker.process_id_for_testing().value();
    worker.poison_process_lock_for_testing();
    WorkerError const poisoned = WorkerError::Io { "worker process lock poisoned" };
    EXPECT_EQ(worker.health().error(), poisoned);
    EXPECT_EQ(worker.shutdown().error(), poisoned);
    EXPECT_EQ(worker.stream_cancel().error(), poisoned);
    EXPECT_EQ(worker.health().error().text(), "worker I/O error: worker process lock poisoned");
    EXPECT_FALSE(worker.is_running());
    EXPECT_FALSE(process_has_ended(pid)) << "the worker itself is untouched";
}

TEST_F(WorkerClient, OneExchangeAtATimeUnderConcurrentCallers)
{
    // Every reply is slow, so overlapping exchanges would take each other's
    // replies and fail with a mismatched id.
    scenario({ { { "method", "health" }, { "delay_seconds", 0.02 } } });
    core::WorkerManager worker(config());
    std::atomic<int> succeeded { 0 };
    std::vector<core::Thread> callers;
    for (int i = 0; i < 6; ++i) {
        callers.push_back(core::start_named_thread("zorvane-test-caller", [&] {
            for (int n = 0; n < 3; ++n) {
                auto health = worker.health();
                if (health)
                    ++succeeded;
                else
                    ADD_FAILURE() << health.error().text();
            }
        }).value());
    }
    for (auto& caller : callers)
        ASSERT_TRUE(caller.join());
    EXPECT_EQ(succeeded, 18);
    EXPECT_EQ(starts(), 1);
    auto logged = requests();
    ASSERT_EQ(logged.size(), 18u);
    std::set<std::string> ids;
    for (auto const& request : logged)
        ids.insert(request["id"].get<std::string>());
    EXPECT_EQ(ids.size(), 18u) << "every id is unique";
}

TEST_F(WorkerClient, GoingAwayStopsTheWorker)
{
    pid_t pid = 0;
    {
        core::WorkerManager worker(config());
        ASSERT_TRUE(worker.health());
        pid = worker.process_id_for_testing().value();
    }
    EXPECT_TRUE(process_is_gone(pid));
    EXPECT_EQ(reader_threads(), 0);
    for (auto const& line : request_lines())
        EXPECT_EQ(line.find("shutdown"), std::string::npos) << "no shutdown request is sent";
}

}
