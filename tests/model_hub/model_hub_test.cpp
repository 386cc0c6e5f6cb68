// ModelHubClient against the loopback hub with a small repository tree:
// a whole snapshot with its events, resume after a dropped connection,
// the server's refusals, a stall, cancel and resume, answers that lie
// about their length, names outside the allow-list and a full disk.
#include "platform/linux/curl_http_client.h"
#include "platform/model_hub.h"
#include "support/ends_by_itself.h"
#include "support/hub_server.h"
#include "support/scratch_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <sys/mount.h>
#include <thread>

namespace {

using platform::HubFailure;
using platform::HubFileState;
using testing::HasSubstr;

std::vector<std::string> const kFiles { "config.json", "merges.txt", "quantization_config.json", "tokenizer_config.json", "vocab.json", "weights.safetensors" };
constexpr std::size_t kWeightsBytes = 3 * 1024 * 1024 + 17;

std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    return bytes;
}

class RecordingHandler final : public platform::HubProgressHandler {
public:
    void on_progress(platform::HubEvent const& event) override
    {
        std::lock_guard lock(mutex);
        events.push_back(event);
        if (auto const* files = std::get_if<platform::HubFilesEvent>(&event); files && on_file)
            on_file(files->files.front());
    }

    std::vector<platform::HubEvent> snapshot()
    {
        std::lock_guard lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<platform::HubEvent> events;
    std::function<void(platform::HubFileProgress const&)> on_file;
};

class ModelHubTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_files = m_scratch.path() / "repository";
        m_local = m_scratch.path() / "staging";
        std::filesystem::create_directories(m_files);
        std::filesystem::create_directories(m_local);
        for (auto const& name : kFiles)
            test_support::write_file(m_files / name, name == "weights.safetensors" ? patterned(kWeightsBytes) : "{\"file\": \"" + name + "\"}");
        test_support::write_file(m_files / "secret.txt", "not on the list");
        m_server = test_support::HubServer::start(m_files, m_scratch.path());
        ASSERT_NE(m_server, nullptr);
        use_stall_timeout(std::chrono::seconds(10));
    }

    // Patient by default, so a loaded machine never looks like a stall;
    // the stall cases shorten it.
    void use_stall_timeout(std::chrono::milliseconds stall_timeout)
    {
        auto http = platform::CurlHttpClient::create();
        ASSERT_TRUE(http.has_value());
        auto hub = platform::ModelHubClient::create(*http, {
            .endpoint = m_server->endpoint() + "/",
            .connect_timeout = std::chrono::seconds(5),
            .stall_timeout = stall_timeout,
            .progress_interval = std::chrono::milliseconds(0),
        });
        ASSERT_TRUE(hub.has_value()) << hub.error().text();
        m_hub.emplace(std::move(*hub));
    }

    platform::HubResult<void> download(std::stop_token cancel = {}, std::vector<std::string> files = kFiles)
    {
        return m_hub->snapshot_download({
            .owner = "zorvane",
            .name = "tiny model",
            .revision = "refs/pr/1",
            .files = std::move(files),
            .local_dir = m_local,
            .max_workers = 4,
            .progress = &m_handler,
            .cancel = cancel,
        });
    }

    void expect_complete_copy()
    {
        for (auto const& name : kFiles) {
            EXPECT_EQ(test_support::read_file(m_local / name), test_support::read_file(m_files / name)) << name;
            EXPECT_FALSE(std::filesystem::exists(m_local / (name + platform::kPartialFileSuffix))) << name;
        }
    }

    std::uint64_t partial_size(std::string const& name) const
    {
        std::error_code error;
        auto size = std::filesystem::file_size(m_local / (name + platform::kPartialFileSuffix), error);
        return error ? 0 : size;
    }

    test_support::ScratchDirectory m_scratch;
    std::filesystem::path m_files;
    std::filesystem::path m_local;
    std::unique_ptr<test_support::HubServer> m_server;
    std::optional<platform::ModelHubClient> m_hub;
    RecordingHandler m_handler;
};

TEST_F(ModelHubTest, DownloadsEveryFileWithOneGetEachAndReportsProgress)
{
    auto result = download();
    ASSERT_TRUE(result.has_value()) << result.error().text;
    expect_complete_copy();
    EXPECT_FALSE(std::filesystem::exists(m_local / "secret.txt"));

    auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), kFiles.size());
    for (auto const& request : requests) {
        EXPECT_THAT(request.path, testing::StartsWith("/zorvane/tiny%20model/resolve/refs%2Fpr%2F1/"));
        EXPECT_FALSE(request.range.has_value());
    }

    auto events = m_handler.snapshot();
    ASSERT_GE(events.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<platform::HubStartEvent>(events.front()));
    EXPECT_TRUE(std::holds_alternative<platform::HubCompletedEvent>(events.back()));
    std::set<std::string> completed;
    std::uint64_t last_done = 0;
    std::uint64_t last_total = 0;
    for (auto const& event : events) {
        if (auto const* files = std::get_if<platform::HubFilesEvent>(&event)) {
            for (auto const& file : files->files) {
                if (file.state == HubFileState::Complete)
                    completed.insert(file.name);
            }
        }
        if (auto const* aggregate = std::get_if<platform::HubAggregateEvent>(&event)) {
            EXPECT_GE(aggregate->done, last_done) << "the aggregate count never goes back";
            last_done = aggregate->done;
            last_total = aggregate->total;
        }
    }
    EXPECT_EQ(completed.size(), kFiles.size());
    std::uint64_t expected_total = 0;
    for (auto const& name : kFiles)
        expected_total += std::filesystem::file_size(m_files / name);
    EXPECT_EQ(last_done, expected_total);
    EXPECT_EQ(last_total, expected_total);
}

TEST_F(ModelHubTest, ResumesAfterTheServerDroppedTheConnectionHalfWay)
{
    m_server->set_scenario(R"({"files": {"weights.safetensors": {"drop_after": )" + std::to_string(kWeightsBytes / 2) + R"(, "times": 1}}})");
    auto first = download();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().kind, HubFailure::Failed);
    EXPECT_THAT(first.error().text, HasSubstr("weights.safetensors"));
    EXPECT_EQ(partial_size("weights.safetensors"), kWeightsBytes / 2);
    EXPECT_FALSE(std::filesystem::exists(m_local / "weights.safetensors"));

    auto second = download();
    ASSERT_TRUE(second.has_value()) << second.error().text;
    expect_complete_copy();
    auto weights = m_server->requests_for("weights.safetensors");
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_FALSE(weights[0].range.has_value());
    EXPECT_EQ(weights[1].range, "bytes=" + std::to_string(kWeightsBytes / 2) + "-");
    EXPECT_EQ(m_server->requests_for("config.json").size(), 1u) << "a file in place is not fetched again";
}

struct RefusalCase {
    char const* name;
    char const* rule;
    std::vector<char const*> words;
};

class HubRefusals : public ModelHubTest, public testing::WithParamInterface<RefusalCase> { };

TEST_P(HubRefusals, EndTheDownloadWithWordsTheUserMessageNeeds)
{
    m_server->set_scenario(std::string(R"({"files": {"vocab.json": )") + GetParam().rule + "}}");
    if (std::string_view(GetParam().rule).contains("stall_after"))
        use_stall_timeout(std::chrono::milliseconds(500));
    auto result = download();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, HubFailure::Failed);
    for (auto word : GetParam().words)
        EXPECT_THAT(result.error().text, HasSubstr(word));
    EXPECT_FALSE(std::filesystem::exists(m_local / "vocab.json"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HubRefusals,
    testing::Values(
        RefusalCase { "TooManyRequests", R"({"status": 429})", { "vocab.json", "429", "rate limit" } },
        RefusalCase { "NotFound", R"({"status": 404})", { "HTTP 404 for vocab.json" } },
        RefusalCase { "Stall", R"({"stall_after": 3})", { "vocab.json", "timed out" } },
        RefusalCase { "RedirectToAnotherScheme", R"({"redirect": "ftp://127.0.0.1:{port}/mirror/vocab.json"})", { "redirect to ftp://", "refused" } },
        RefusalCase { "RedirectToAnotherHost", R"({"redirect": "http://localhost:{port}/mirror/vocab.json"})", { "refused" } },
        RefusalCase { "DroppedLine", R"({"drop_after": 5})", { "vocab.json" } }),
    [](auto const& info) { return std::string(info.param.name); });

// The requests that carried the weights' bytes: the storage's after a
// redirect, the resolve address's otherwise.
std::vector<test_support::HubRequest> weights_transfers(test_support::HubServer const& server)
{
    auto all = server.requests_for("weights.safetensors");
    bool const redirected = std::ranges::any_of(all, [](auto const& request) { return request.path.starts_with("/lfs/"); });
    std::erase_if(all, [&](auto const& request) { return redirected != request.path.starts_with("/lfs/"); });
    return all;
}

std::string range_from(std::uint64_t offset)
{
    return "bytes=" + std::to_string(offset) + "-";
}

struct AnnouncedCase {
    char const* name;
    std::string rule;
    // The Range header of each answer that carried the weights.
    std::vector<std::optional<std::string>> ranges;
};

class FilesMatchingTheHub : public ModelHubTest, public testing::WithParamInterface<AnnouncedCase> { };

// The hub announces the weights' size and SHA-256; an answer that falls
// short or brings other bytes is not taken for the file.
TEST_P(FilesMatchingTheHub, AreInstalledAfterTheAnswersThatFellShortOrBroughtOtherBytes)
{
    m_server->set_scenario(R"({"files": {"weights.safetensors": )" + GetParam().rule + "}}");
    auto result = download();
    ASSERT_TRUE(result.has_value()) << result.error().text;
    expect_complete_copy();
    std::vector<std::optional<std::string>> ranges;
    for (auto const& request : weights_transfers(*m_server))
        ranges.push_back(request.range);
    EXPECT_EQ(ranges, GetParam().ranges);
}

constexpr std::uint64_t kHalf = kWeightsBytes / 2;

INSTANTIATE_TEST_SUITE_P(Cases, FilesMatchingTheHub,
    testing::Values(
        AnnouncedCase { "NoLengthAndClosedEarly", R"({"no_length": true, "drop_after": )" + std::to_string(kHalf) + R"(, "times": 1})",
            { std::nullopt, range_from(kHalf) } },
        AnnouncedCase { "NoLengthAndClosedEarlyByTheStorage", R"({"lfs_redirect": true, "no_length": true, "drop_after": )" + std::to_string(kHalf) + R"(, "times": 1})",
            { std::nullopt, range_from(kHalf) } },
        AnnouncedCase { "AShortContentLength", R"({"announce_length": )" + std::to_string(kHalf) + R"(, "times": 1})", { std::nullopt, range_from(kHalf) } },
        AnnouncedCase { "AShortContentLengthFromTheStorage", R"({"lfs_redirect": true, "announce_length": )" + std::to_string(kHalf) + R"(, "times": 1})",
            { std::nullopt, range_from(kHalf) } },
        AnnouncedCase { "AChangedByte", R"({"corrupt_at": 4097, "times": 1})", { std::nullopt, std::nullopt } },
        AnnouncedCase { "AChangedByteFromTheStorage", R"({"lfs_redirect": true, "corrupt_at": 4097, "times": 1})", { std::nullopt, std::nullopt } },
        // Closed early, then the rest with a changed byte: all of it again.
        AnnouncedCase { "AChangedByteAfterAResume",
            R"({"no_length": true, "drop_after": )" + std::to_string(kHalf + 100) + R"(, "corrupt_at": )" + std::to_string(kHalf + 200) + R"(, "times": 2})",
            { std::nullopt, range_from(kHalf + 100), std::nullopt } }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ModelHubTest, AFileThatNeverMatchesTheHubIsNotInstalled)
{
    struct Case {
        char const* what;
        std::string rule;
        std::string words;
        std::uint64_t partial; // what is kept for the next run
        std::size_t answers;
        // The rule of the hub that answers right again.
        std::string then { "{}" };
    };
    Case const cases[] = {
        { "always closed early", R"({"no_length": true, "drop_after": 1000})", "the transfer ended at 3000 of", 3000, 3 },
        // The resumed answer's length contradicts its range and is refused.
        { "always a short length", R"({"announce_length": 1000})",
            "the server's range 1000-" + std::to_string(kWeightsBytes - 1) + " of weights.safetensors disagrees with the 1000 bytes of its body", 1000, 2 },
        { "another SHA-256 announced",
            R"({"linked_etag": "0000000000000000000000000000000000000000000000000000000000000000"})",
            "do not match the SHA-256 0000000000000000000000000000000000000000000000000000000000000000 the hub announced", 0, 3 },
        // Weights the hub does not name as a stored object ("lfs": false:
        // no "X-Linked-Size", no SHA-256), answered without a
        // Content-Length: nothing says how long the file is, so what
        // arrived is kept and not taken for the file. The next run's range
        // answer names the whole length.
        { "no size, closed after the whole file", R"({"lfs": false, "no_length": true})", "the hub announced no size for it", kWeightsBytes, 1,
            R"({"lfs": false})" },
        { "no size, closed early", R"({"lfs": false, "no_length": true, "drop_after": 1000})", "the hub announced no size for it", 1000, 1,
            R"({"lfs": false})" },
        { "no size, sent in chunks", R"({"lfs": false, "chunked": true})", "the hub announced no size for it", kWeightsBytes, 1, R"({"lfs": false})" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_local);
        std::filesystem::create_directories(m_local);
        m_server->set_scenario(R"({"files": {"weights.safetensors": )" + c.rule + "}}");
        auto const before = weights_transfers(*m_server).size();
        auto result = download();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, HubFailure::Failed);
        EXPECT_THAT(result.error().text, HasSubstr("weights.safetensors"));
        EXPECT_THAT(result.error().text, HasSubstr(c.words));
        EXPECT_FALSE(std::filesystem::exists(m_local / "weights.safetensors"));
        EXPECT_EQ(partial_size("weights.safetensors"), c.partial);
        EXPECT_EQ(weights_transfers(*m_server).size() - before, c.answers);

        // A hub that answers right again: the next run takes up what was
        // kept and installs the file.
        m_server->set_scenario(R"({"files": {"weights.safetensors": )" + c.then + "}}");
        auto again = download();
        ASSERT_TRUE(again.has_value()) << again.error().text;
        expect_complete_copy();
        EXPECT_EQ(weights_transfers(*m_server).back().range, c.partial > 0 ? std::optional(range_from(c.partial)) : std::nullopt);
    }
}

// A range answer whose last byte is not below the whole length, or whose
// body is not as long as its range: the bytes already here stay as they
// are and nothing is installed.
TEST_F(ModelHubTest, ARangeAnswerThatContradictsItselfIsRefused)
{
    struct Case {
        char const* what;
        std::string rule;
        std::string words;
    };
    Case const cases[] = {
        { "the range ends past the length", R"({"lfs": false, "range_last": )" + std::to_string(kWeightsBytes + 99) + "}",
            "the server's range 1000-" + std::to_string(kWeightsBytes + 99) + " of weights.safetensors ends past the file's " + std::to_string(kWeightsBytes) + " bytes" },
        { "the range ends at the length", R"({"lfs": false, "range_last": )" + std::to_string(kWeightsBytes) + "}",
            "ends past the file's " + std::to_string(kWeightsBytes) + " bytes" },
        { "a body shorter than the range", R"({"lfs": false, "announce_length": 10})",
            "the server's range 1000-" + std::to_string(kWeightsBytes - 1) + " of weights.safetensors disagrees with the 10 bytes of its body" },
        { "a body longer than the range", R"({"lfs": false, "announce_last": 1999, "announce_length": 5000})",
            "the server's range 1000-1999 of weights.safetensors disagrees with the 5000 bytes of its body" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_local);
        std::filesystem::create_directories(m_local);
        test_support::write_file(m_local / "weights.safetensors.incomplete", patterned(1000));
        m_server->set_scenario(R"({"files": {"weights.safetensors": )" + c.rule + "}}");
        auto result = download();
        ASSERT_FALSE(result.has_value());
        EXPECT_THAT(result.error().text, HasSubstr(c.words));
        EXPECT_FALSE(std::filesystem::exists(m_local / "weights.safetensors"));
        EXPECT_EQ(test_support::read_file(m_local / "weights.safetensors.incomplete"), patterned(1000));
    }
}

TEST_F(ModelHubTest, ARangeAnswerThatSendsMoreThanItAnnouncedFails)
{
    test_support::write_file(m_local / "weights.safetensors.incomplete", patterned(1000));
    // Without a Content-Length, which would contradict the range and be
    // refused with the head: the body itself runs past the range.
    m_server->set_scenario(R"({"files": {"weights.safetensors": {"announce_last": 1999, "no_length": true}}})");
    auto result = download();
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().text, HasSubstr("more of weights.safetensors than the 2000 bytes it announced"));
    EXPECT_LE(partial_size("weights.safetensors"), 2000u);
}

TEST_F(ModelHubTest, BytesBeyondTheAnnouncedLengthAreNeverWritten)
{
    m_server->set_scenario(R"({"files": {"config.json": {"extra_bytes": 4096}}})");
    auto result = download();
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(test_support::read_file(m_local / "config.json"), test_support::read_file(m_files / "config.json"));
}

TEST_F(ModelHubTest, ATruncatedFileIsKeptAsTheServerSentIt)
{
    // The server announces and sends fewer bytes: the client cannot know,
    // the model's validation catches it.
    m_server->set_scenario(R"({"files": {"weights.safetensors": {"truncate_to": 1000}}})");
    auto result = download();
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(std::filesystem::file_size(m_local / "weights.safetensors"), 1000u);
}

TEST_F(ModelHubTest, OnlyAllowListedPlainNamesAreEverWritten)
{
    auto refused = download({}, { "config.json", "../escape.txt" });
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error().text, HasSubstr("not a plain file name"));
    EXPECT_TRUE(m_server->requests().empty());
    EXPECT_FALSE(std::filesystem::exists(m_scratch.path() / "escape.txt"));

    // A redirect to another file is still written under the listed name.
    m_server->set_scenario(R"({"files": {"config.json": {"redirect": "/mirror/secret.txt"}}})");
    auto redirected = download({}, { "config.json" });
    ASSERT_TRUE(redirected.has_value()) << redirected.error().text;
    EXPECT_EQ(test_support::read_file(m_local / "config.json"), "not on the list");
    std::vector<std::string> written;
    for (auto const& entry : std::filesystem::directory_iterator(m_local))
        written.push_back(entry.path().filename().string());
    EXPECT_THAT(written, testing::ElementsAre("config.json"));
}

TEST_F(ModelHubTest, CancelMidTransferKeepsThePartialFilesAndALaterStartResumes)
{
    // The first transfer of the weights stalls for an hour: only the cancel
    // can end it.
    m_server->set_scenario(R"({"files": {"weights.safetensors": {"stall_after": 65536, "stall_seconds": 3600, "times": 1}}})");
    std::stop_source cancel;
    m_handler.on_file = [&](platform::HubFileProgress const& file) {
        if (file.name == "weights.safetensors" && file.done >= 65536)
            cancel.request_stop();
    };
    use_stall_timeout(std::chrono::hours(1));

    std::optional<decltype(download(cancel.get_token()))> result;
    bool const ended = test_support::ends_by_itself([&] { result = download(cancel.get_token()); }, [&] { m_server->stop(); });
    EXPECT_TRUE(ended) << "the cancel did not end the stalled transfer";
    ASSERT_TRUE(result);
    auto const& cancelled = *result;
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().kind, HubFailure::Cancelled);
    EXPECT_EQ(partial_size("weights.safetensors"), 65536u);

    m_handler.on_file = nullptr;
    auto resumed = download();
    ASSERT_TRUE(resumed.has_value()) << resumed.error().text;
    expect_complete_copy();
    EXPECT_EQ(m_server->requests_for("weights.safetensors").back().range, "bytes=65536-");
}

TEST_F(ModelHubTest, APartialFileThatIsAlreadyWholeIsRenamedWithoutABody)
{
    test_support::write_file(m_local / "merges.txt.incomplete", *test_support::read_file(m_files / "merges.txt"));
    auto result = download();
    ASSERT_TRUE(result.has_value()) << result.error().text;
    expect_complete_copy();
    EXPECT_EQ(m_server->requests_for("merges.txt").size(), 1u);
}

TEST_F(ModelHubTest, APartialFileLongerThanTheFileStartsOver)
{
    test_support::write_file(m_local / "merges.txt.incomplete", std::string(4096, 'x'));
    auto result = download();
    ASSERT_TRUE(result.has_value()) << result.error().text;
    expect_complete_copy();
    auto merges = m_server->requests_for("merges.txt");
    ASSERT_EQ(merges.size(), 2u);
    EXPECT_EQ(merges[0].range, "bytes=4096-");
    EXPECT_FALSE(merges[1].range.has_value());
}

TEST_F(ModelHubTest, AFullDiskSaysNoSpaceLeftOnDevice)
{
    if (::mount("tmpfs", m_local.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
    auto result = download();
    ::umount2(m_local.c_str(), MNT_DETACH);
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().text, HasSubstr("weights.safetensors"));
    EXPECT_THAT(result.error().text, HasSubstr("No space left on device"));
}

// The user part of an endpoint goes to the hub with the requests, never
// into a text that is shown.
TEST_F(ModelHubTest, CredentialsInTheEndpointNeverReachAnErrorText)
{
    auto const port = std::to_string(m_server->port());
    auto hub = platform::ModelHubClient::create(*platform::CurlHttpClient::create(), {
        .endpoint = "http://user:s3cret@127.0.0.1:" + port,
        .connect_timeout = std::chrono::seconds(5),
        .stall_timeout = std::chrono::seconds(10),
    });
    ASSERT_TRUE(hub.has_value()) << hub.error().text();
    struct Case {
        char const* what;
        std::string rule;
        std::string words;
    };
    Case const cases[] = {
        { "a redirect to itself",
            R"({"redirect": "http://user:s3cret@127.0.0.1:{port}/zorvane/tiny%20model/resolve/refs%2Fpr%2F1/vocab.json"})",
            "more than 10 redirects from http://127.0.0.1:" + port + "/zorvane/tiny%20model/resolve/refs%2Fpr%2F1/vocab.json" },
        { "a redirect to another scheme", R"({"redirect": "ftp://user:s3cret@127.0.0.1:{port}/vocab.json"})",
            "redirect to ftp://127.0.0.1:" + port + "/vocab.json refused" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        m_server->set_scenario(R"({"files": {"vocab.json": )" + c.rule + "}}");
        auto result = hub->snapshot_download({ .owner = "zorvane", .name = "tiny model", .revision = "refs/pr/1", .files = { "vocab.json" }, .local_dir = m_local });
        ASSERT_FALSE(result.has_value());
        EXPECT_THAT(result.error().text, HasSubstr(c.words));
        EXPECT_THAT(result.error().text, testing::Not(HasSubstr("s3cret")));
        EXPECT_THAT(result.error().text, testing::Not(HasSubstr("user")));
    }
}

TEST(ModelHubClient, AcceptsHttpsOrLoopbackHttpEndpointsOnly)
{
    auto http = platform::CurlHttpClient::create();
    ASSERT_TRUE(http.has_value());
    for (auto endpoint : { "https://huggingface.co", "https://mirror.example/", "http://127.0.0.1:8080", "http://localhost:1/" })
        EXPECT_TRUE(platform::ModelHubClient::create(*http, { .endpoint = endpoint }).has_value()) << endpoint;
    for (auto endpoint : { "http://huggingface.co", "ftp://127.0.0.1", "huggingface.co", "" }) {
        auto refused = platform::ModelHubClient::create(*http, { .endpoint = endpoint });
        ASSERT_FALSE(refused.has_value()) << endpoint;
        EXPECT_THAT(refused.error().text(), HasSubstr("neither https nor http on this machine's loopback"));
    }
    EXPECT_FALSE(platform::ModelHubClient::create(nullptr, {}).has_value());

    auto with_credentials = platform::ModelHubClient::create(*http, { .endpoint = "http://user:s3cret@hub.example/" });
    ASSERT_FALSE(with_credentials.has_value());
    EXPECT_EQ(with_credentials.error().text(), "model hub endpoint http://hub.example is neither https nor http on this machine's loopback");
}

TEST(ModelHubClient, EncodesEachPartOfTheAddressOnItsOwn)
{
    auto hub = platform::ModelHubClient::create(*platform::CurlHttpClient::create(), { .endpoint = "https://hub.example//" });
    ASSERT_TRUE(hub.has_value());
    EXPECT_EQ(hub->file_url("own er", "na/me", "refs/pr/1", "config.json"), "https://hub.example/own%20er/na%2Fme/resolve/refs%2Fpr%2F1/config.json");
    EXPECT_EQ(hub->file_url("a", "..", "..", "w.bin"), "https://hub.example/a/../resolve/../w.bin") << "dot parts are the caller's to refuse";
}

TEST(HubClientSettings, TakesTheEndpointFromHfEndpoint)
{
    auto environment = [](std::string_view name) -> std::optional<std::string> {
        if (name == "HF_ENDPOINT")
            return "http://127.0.0.1:9";
        return std::nullopt;
    };
    EXPECT_EQ(platform::HubClientSettings::from_environment(environment).endpoint, "http://127.0.0.1:9");
    EXPECT_EQ(platform::HubClientSettings::from_environment({}).endpoint, "https://huggingface.co");
    EXPECT_EQ(platform::HubClientSettings::from_environment([](std::string_view) { return std::optional<std::string>(""); }).endpoint,
        "https://huggingface.co");
}

}
