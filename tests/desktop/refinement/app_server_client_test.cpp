// The app-server client against the fake app-server, a real child process:
// the start and the handshake, requests matched to their replies with what
// came before them kept for later, the reader's events and the stop.
#include "core/json_writer.h"
#include "fake_app_server_fixture.h"
#include "support/ends_by_itself.h"

#include <fmt/format.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace desktop {
namespace {

using namespace testing_support;

// Calls ensure_started(), request(), receive_event(), requeue() and stop_process() directly on a
// slot the test owns, without going through refine(). Where a test needs special behaviour it
// writes a scenario first, then starts the child and compares replies, errors and the lines the
// fake logged. The slot carries the state between calls: its child, its initialized flag and a
// pending queue, which holds what a request reads before its own reply until receive_event() hands
// it out. Request ids come from the refiner, not the slot, so they run on when a child is
// replaced. Values are compared as compact JSON, whose keys come out sorted.
std::string compact(JsonValue const& value)
{
    return core::json::write_compact(value.to_nlohmann());
}

class AppServerClient : public FakeAppServerTest {
protected:
    // A started, greeted child in a slot of the test's own.
    std::optional<AppServerProcess> started(CodexAppServerRefiner& refiner)
    {
        // The slot begins empty, so ensure_started() has to launch a child. A failure here is
        // recorded without ending the test and an empty slot comes back, which is why callers
        // assert on the slot before using it. The streamed error() is evaluated only if the
        // expectation fails, so it is not called on a success.
        std::optional<AppServerProcess> slot;
        auto result = refiner.ensure_started(slot, deadline_in());
        EXPECT_TRUE(result) << result.error().display_text();
        return slot;
    }
};

TEST_F(AppServerClient, TheHandshakeIsInitializeThenInitializedAndTheChildLeadsItsOwnGroup)
{
    auto codex = refiner();
    auto slot = started(*codex);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->initialized);
    // A process whose group id equals its own pid leads that group. The stop relies on this: a
    // kill sent to the group also reaches the descendants that stayed in it.
    EXPECT_EQ(::getpgid(slot->child.pid()), slot->child.pid());
    EXPECT_EQ(codex_reader_threads(), 1);

    // The parameters are given as b, then a, but the logged line has a first because JSON objects
    // here are kept sorted by key. The id is 2: initialize took 1, and the initialized
    // notification carries none.
    auto result = codex->request(*slot, "test/echo", { { "b", 1 }, { "a", "中文" } }, deadline_in());
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_EQ(received_lines(), (std::vector<std::string> {
                                    R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"zorvane","title":"Zorvane","version":"0.1.0"}}})",
                                    R"({"method":"initialized","params":{}})",
                                    R"({"id":2,"method":"test/echo","params":{"a":"中文","b":1}})",
                                }));
    // The notification the fake sends after its initialize reply waits.
    auto next = receive_event(*slot, deadline_in());
    ASSERT_TRUE(next);
    EXPECT_EQ(*next->find("method")->as_string(), "remoteControl/status/changed");

    // The pid is copied out first, because the slot is moved into stop_process() and cannot be
    // asked for it afterwards.
    auto const pid = slot->child.pid();
    stop_process(std::move(slot));
    EXPECT_TRUE(wait_until_ended(pid));
    EXPECT_EQ(codex_reader_threads(), 0);
}

TEST_F(AppServerClient, WhatArrivesBeforeAReplyIsReturnedLaterInItsOrder)
{
    // The initialize rule is replaced by a bare reply, so the notification the fake would
    // otherwise send after the handshake does not land among the events counted below. The stray
    // message with id 999 answers no request; it has to be kept like a notification, not taken for
    // the reply and not dropped.
    scenario(R"({"on": {
        "initialize": [[{"reply": {}}]],
        "first": [[{"send": {"method": "n1"}}, {"send": {"id": 999, "result": "other"}}, {"send": {"method": "n2"}}, {"reply": "first done"}]],
        "second": [[{"send": {"method": "n3", "params": {"x": 1}}}, {"reply": "second done"}]]}})");
    auto codex = refiner();
    auto slot = started(*codex);
    ASSERT_TRUE(slot);

    auto first = codex->request(*slot, "first", nlohmann::json::object(), deadline_in());
    ASSERT_TRUE(first) << first.error().display_text();
    EXPECT_EQ(*first->as_string(), "first done");
    // This request runs while three messages from the first still wait. It has to find its own
    // reply without consuming them, and add n3 behind them.
    auto second = codex->request(*slot, "second", nlohmann::json::object(), deadline_in());
    ASSERT_TRUE(second) << second.error().display_text();
    EXPECT_EQ(*second->as_string(), "second done");

    std::vector<std::string> later;
    // Four events are due: n1, the stray reply and n2 from the first request, then n3 from the
    // second.
    for (int i = 0; i < 4; ++i) {
        auto event = receive_event(*slot, deadline_in());
        ASSERT_TRUE(event) << event.error().display_text();
        later.push_back(compact(*event));
    }
    EXPECT_EQ(later, (std::vector<std::string> { R"({"method":"n1"})", R"({"id":999,"result":"other"})", R"({"method":"n2"})", R"({"method":"n3","params":{"x":1}})" }));
    // With the queue empty and the child still running, the wait ends in a timeout, not in the
    // error for a closed output.
    EXPECT_EQ(receive_event(*slot, deadline_in(50ms)).error(), RefinerError::timeout());
}

TEST_F(AppServerClient, RequeueKeepsTheQueueAheadOfWhatWasPending)
{
    auto codex = refiner();
    auto slot = started(*codex);
    ASSERT_TRUE(slot);
    // Put straight into the pending queue, this stands for an event that was waiting before the
    // requeue and so must come out last.
    slot->pending.push_back({ AppServerEvent::Message { core::json::JsonValue::string("old") } });
    std::deque<AppServerEvent> queue;
    queue.push_back({ AppServerEvent::Message { core::json::JsonValue::string("a") } });
    // A close in the middle of the queue becomes an error for the one call that meets it. The
    // queue goes on after it, so "b" is still delivered.
    queue.push_back({ AppServerEvent::Closed {} });
    queue.push_back({ AppServerEvent::Message { core::json::JsonValue::string("b") } });
    requeue(*slot, std::move(queue));
    EXPECT_EQ(*receive_event(*slot, deadline_in())->as_string(), "a");
    EXPECT_EQ(receive_event(*slot, deadline_in()).error(), RefinerError::protocol("Codex app-server 意外结束。"));
    EXPECT_EQ(*receive_event(*slot, deadline_in())->as_string(), "b");
    EXPECT_EQ(*receive_event(*slot, deadline_in())->as_string(), "old");
}

TEST_F(AppServerClient, RepliesAndFailuresOfOneRequest)
{
    struct Case {
        char const* name;
        char const* actions; // JSON
        Result<std::string, RefinerError> expected; // the result's compact JSON
    };
    auto fails = [](RefinerError error) { return std::unexpected(std::move(error)); };
    // The handshake used id 1, so test/call has id 2, which is why some rows write 2 themselves. A
    // reply with the string "2" does not match: the number 1 it carries is passed over and the
    // later result 2 is returned. An error wins over a result in the same message, and a message
    // with both an id and a method fails the request at once. In the "not json" row the word oops
    // starts at byte 8, hence column 8.
    for (auto const& c : std::initializer_list<Case> {
             { "result", R"([{"reply":{"z":1,"a":null}}])", R"({"a":null,"z":1})" },
             { "error before result", R"([{"send":{"id":"$id","error":{"message":"bad request"},"result":1}}])", fails(RefinerError::engine("bad request")) },
             { "quota error", R"([{"error":{"message":"x","codexErrorInfo":"usageLimitExceeded"}}])", fails(RefinerError::quota("x")) },
             { "neither", R"([{"send":{"id":"$id"}}])", fails(RefinerError::protocol("Codex 对 test/call 的响应缺少 result。")) },
             { "id as a string", R"([{"send":{"id":"2","result":1}},{"reply":2}])", "2" },
             { "server request", R"([{"send":{"id":40,"method":"item/tool/call","params":{}}}])",
                 fails(RefinerError::protocol("Codex 在文字整理期间请求了客户端工具：item/tool/call")) },
             { "server request without a method name", R"([{"send":{"id":40,"method":5}}])",
                 fails(RefinerError::protocol("Codex 在文字整理期间请求了客户端工具：unknown")) },
             { "silence", "[]", fails(RefinerError::timeout()) },
             { "exit", R"([{"exit":0}])", fails(RefinerError::protocol("Codex app-server 意外结束。")) },
             { "not json", R"([{"raw":"{\"id\": oops}\r\n"}])", fails(RefinerError::protocol("Codex app-server 返回了无效 JSON：expected value at line 1 column 8")) },
             { "empty line", R"([{"raw":"\n"}])", fails(RefinerError::protocol("Codex app-server 返回了无效 JSON：EOF while parsing a value at line 1 column 0")) },
             { "crlf reply", R"([{"raw":"{\"id\":2,\"result\":\"ok\"}\r\n"}])", R"("ok")" },
         }) {
        // The outer array has one entry for each call of the method, and each entry is a list of
        // actions. The row's list is therefore wrapped once more.
        nlohmann::json rules;
        rules["on"]["test/call"] = nlohmann::json::array({ nlohmann::json::parse(c.actions) });
        scenario(rules);
        auto codex = refiner();
        auto slot = started(*codex);
        ASSERT_TRUE(slot) << c.name;
        // Only the "silence" row is meant to use up the two seconds; the others end on what the
        // child sends or on its exit.
        auto result = codex->request(*slot, "test/call", nlohmann::json::object(), deadline_in(2s));
        if (c.expected) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().display_text();
            EXPECT_EQ(compact(*result), *c.expected) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), c.expected.error()) << c.name;
        }
        std::filesystem::remove(sandbox() / "received.jsonl");
    }
}

TEST_F(AppServerClient, ALineThatIsNotJsonEndsTheReaderAndTheNextWaitFindsItGone)
{
    scenario(R"({"on": {"test/call": [[{"raw": "not json\n"}, {"reply": 1}]]}})");
    auto codex = refiner();
    auto slot = started(*codex);
    ASSERT_TRUE(slot);
    // The "n" could begin null, but the "o" after it does not fit, so the parser stops at column
    // 2.
    EXPECT_EQ(codex->request(*slot, "test/call", nlohmann::json::object(), deadline_in()).error(),
        RefinerError::protocol("Codex app-server 返回了无效 JSON：expected ident at line 1 column 2"));
    // The reader stops at the bad line, so the valid reply behind it is not delivered. The first
    // wait got the parse error; the next finds the channel disconnected instead of waiting for its
    // deadline.
    EXPECT_EQ(receive_event(*slot, deadline_in()).error(), RefinerError::protocol("Codex app-server 输出通道已断开。"));
}

TEST_F(AppServerClient, ALineWithoutAnEndIsCappedInsteadOfFillingMemory)
{
    // 16777217 is 16 × 1024 × 1024 + 1, one byte over the cap, and no newline is sent that could
    // end the line earlier.
    scenario(R"({"on": {"test/call": [[{"flood": 16777217}]]}})");
    auto codex = refiner();
    auto slot = started(*codex);
    ASSERT_TRUE(slot);
    EXPECT_EQ(codex->request(*slot, "test/call", nlohmann::json::object(), deadline_in()).error(),
        RefinerError::protocol("Codex app-server 返回了无效 JSON：line longer than 16777216 bytes"));
}

TEST_F(AppServerClient, AWriteToAChildThatStoppedReadingEndsAtTheDeadline)
{
    // The reply comes before the hang, so once this request returns the child takes no further
    // input.
    scenario(R"({"on": {"test/stop-reading": [[{"reply": 1}, {"hang": true}]]}})");
    auto codex = refiner();
    auto slot = started(*codex);
    ASSERT_TRUE(slot);
    ASSERT_TRUE(codex->request(*slot, "test/stop-reading", nlohmann::json::object(), deadline_in()));

    std::string const big(300 * 1024, 'x'); // far beyond a pipe's buffer
    // The child never reads again: only the deadline can end the write.
    pid_t const pid = slot->child.pid();
    // If the write ignored its deadline, the second callback would kill the child. That closes the
    // reading end of the pipe and releases the write, so the test fails instead of hanging.
    bool const ended = test_support::ends_by_itself(
        [&] { EXPECT_EQ(codex->request(*slot, "test/big", { { "text", big } }, deadline_in(300ms)).error(), RefinerError::timeout()); },
        [&] { ::kill(pid, SIGKILL); });
    EXPECT_TRUE(ended) << "the write ends at its deadline";
    EXPECT_EQ(codex->request(*slot, "test/after", nlohmann::json::object(), std::chrono::steady_clock::now()).error(), RefinerError::timeout())
        << "a passed deadline sends nothing";
}

TEST_F(AppServerClient, StoppingKillsTheGroupSoAGrandchildHoldingTheOutputCannotHangTheReader)
{
    scenario(R"({"at_start": [{"grandchild": true}], "on": {"test/exit": [[{"reply": 1}, {"exit": 0}]]}})");
    auto codex = refiner();
    auto slot = started(*codex);
    ASSERT_TRUE(slot);
    ASSERT_TRUE(codex->request(*slot, "test/exit", nlohmann::json::object(), deadline_in()));
    // A missing pid file becomes 0, which the next assertion refuses before it can be used as a
    // process id.
    auto const grandchild = std::stoi(test_support::read_file(sandbox() / "grandchild.pid").value_or("0"));
    ASSERT_GT(grandchild, 0);
    // The fake is gone but its output is still open: no end arrives.
    auto const until = deadline_in(300ms);
    // One fixed deadline covers the whole loop, so events that are still queued cannot extend the
    // wait. The loop ends on the first error, and that it is a timeout proves that the output has
    // not closed.
    auto event = receive_event(*slot, until);
    while (event)
        event = receive_event(*slot, until);
    EXPECT_EQ(event.error(), RefinerError::timeout());
    // The child has already exited, so a kill aimed at its pid alone would miss the grandchild.
    // Killing the group ends it, which closes the output and lets the reader thread finish.
    stop_process(std::move(slot));
    EXPECT_TRUE(wait_until_ended(grandchild));
    EXPECT_EQ(codex_reader_threads(), 0);
}

TEST_F(AppServerClient, StartFailures)
{
    // The file exists but lacks the execute bit, so starting it fails with a permission error.
    // That is reported as a startup failure, while a missing file is reported as not found.
    test_support::write_file(sandbox() / "not-executable", "#!/bin/sh\n");
    ::chmod((sandbox() / "not-executable").c_str(), 0644);
    struct Case {
        std::string program;
        RefinerError expected;
    };
    for (auto const& c : std::initializer_list<Case> {
             { (sandbox() / "missing").string(), RefinerError::not_found(fmt::format("未找到 Codex 可执行文件：{}", (sandbox() / "missing").string())) },
             { (sandbox() / "not-executable").string(), RefinerError::startup("无法启动 Codex app-server：Permission denied") },
         }) {
        CodexAppServerRefiner codex({ .program = c.program, .cwd = sandbox() });
        std::optional<AppServerProcess> slot;
        EXPECT_EQ(codex.ensure_started(slot, deadline_in()).error(), c.expected) << c.program;
        EXPECT_FALSE(slot) << "a failed handshake stops its own child";
    }
    EXPECT_EQ(codex_reader_threads(), 0);
}

TEST_F(AppServerClient, ARunningChildIsReusedAndOneThatEndedIsReplaced)
{
    scenario(R"({"on": {"test/exit": [[{"reply": 1}, {"exit": 3}]]}})");
    auto codex = refiner();
    auto slot = started(*codex);
    ASSERT_TRUE(slot);
    auto const first = slot->child.pid();
    ASSERT_TRUE(codex->ensure_started(slot, deadline_in()));
    EXPECT_EQ(slot->child.pid(), first);

    // Clearing the flag imitates a child whose handshake did not complete. It is still running,
    // yet it has to be replaced.
    slot->initialized = false;
    ASSERT_TRUE(codex->ensure_started(slot, deadline_in()));
    auto const second = slot->child.pid();
    EXPECT_NE(second, first) << "a child not greeted is never reused";

    // The fake replies before it exits, so the request itself succeeds. The wait on the next line
    // makes sure ensure_started() meets an ended child and not one still about to exit.
    ASSERT_TRUE(codex->request(*slot, "test/exit", nlohmann::json::object(), deadline_in()));
    ASSERT_TRUE(wait_until_ended(second));
    ASSERT_TRUE(codex->ensure_started(slot, deadline_in()));
    EXPECT_NE(slot->child.pid(), second);
    EXPECT_EQ(starts(), 3);

    // The first two children take ids 1 and 2 for initialize, test/exit takes 3 on the second
    // child, and so the third child is greeted with 4.
    auto initializes = received("initialize");
    ASSERT_EQ(initializes.size(), 3U);
    EXPECT_EQ(initializes[0]["id"], 1);
    EXPECT_EQ(initializes[1]["id"], 2);
    EXPECT_EQ(initializes[2]["id"], 4) << "ids keep rising across children";
}

}
}
