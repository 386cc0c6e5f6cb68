// Any bytes as the model hub's answers to the download of one file: the
// first byte is how much of the file an earlier run left, the rest up to
// two answers (for a refused range and the fresh start after it) split at
// "\n---\n", each header lines, a blank line and the body. The heads are
// read line by line as the HTTP client reads them.
//
// A file that completes holds exactly what the answer gave: the whole
// body for a 200 (as long as announced), the bytes already there plus the
// body for a 206 that starts where they end, or the bytes already there
// for a 416 that names their length; and it is exactly as long as the
// size the hub or the answer announced, which a file without one never
// completes. A 206 that completes had a range ending below the whole
// length and as long as its body. A download that fails leaves no
// complete file and says which file failed. Nothing on the disk ever
// holds more than the answer announced, and no other name is written.
#include "core/read_file.h"
#include "platform/http_client.h"
#include "platform/http_response_head.h"
#include "platform/model_hub_object.h"
#include "platform/model_hub_progress.h"
#include "platform/model_hub_transfer.h"
#include "tests/fuzz/fuzz_check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::HttpError;
using platform::HttpFailure;
using platform::HttpResponseHead;

constexpr char const* kName = "model.bin";

struct Served {
    HttpResponseHead head;
    std::string body;
};

class ScriptedHub final : public platform::HttpClient {
public:
    explicit ScriptedHub(std::vector<std::string_view> answers)
        : m_answers(std::move(answers))
    {
    }

    platform::HttpResult<HttpResponseHead> get(platform::HttpRequest const& request, platform::HttpBodySink& sink) override
    {
        if (m_next >= m_answers.size())
            return std::unexpected(HttpError { HttpFailure::Connect, "could not connect: refused" });
        std::string_view answer = m_answers[m_next++];
        HttpResponseHead head { .url = request.url };
        bool ended = false;
        while (!answer.empty() && !ended) {
            auto const newline = answer.find('\n');
            auto const line = answer.substr(0, newline == std::string_view::npos ? answer.size() : newline + 1);
            answer.remove_prefix(line.size());
            if (platform::read_head_line(head, line) == platform::HeadLine::End)
                ended = head.status < 100 || head.status >= 200;
        }
        if (!ended)
            return std::unexpected(HttpError { HttpFailure::Transfer, "the connection closed inside the head" });
        m_served.push_back({ head, std::string(answer) });
        if (auto accepted = sink.on_head(head); !accepted)
            return std::unexpected(HttpError { HttpFailure::Sink, accepted.error().text() });
        // The body in two pieces, as two network reads would bring it.
        auto const half = answer.size() / 2;
        for (auto piece : { answer.substr(0, half), answer.substr(half) }) {
            if (piece.empty())
                continue;
            if (auto accepted = sink.on_data(piece); !accepted)
                return std::unexpected(HttpError { HttpFailure::Sink, accepted.error().text() });
        }
        return head;
    }

    std::vector<Served> const& served() const { return m_served; }

private:
    std::vector<std::string_view> m_answers;
    size_t m_next { 0 };
    std::vector<Served> m_served;
};

fs::path const& scratch()
{
    static fs::path const directory = [] {
        std::string pattern = (fs::temp_directory_path() / "zorvane-hub-fuzz-XXXXXX").string();
        if (fs::exists("/dev/shm"))
            pattern = "/dev/shm/zorvane-hub-fuzz-XXXXXX";
        fuzz::check(::mkdtemp(pattern.data()) != nullptr);
        // Every process of a campaign makes its own; it goes when the
        // process ends (the name kept where no destructor runs first).
        static char made[4096];
        fuzz::check(pattern.size() < sizeof made);
        std::copy(pattern.begin(), pattern.end(), made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        });
        return fs::path(pattern);
    }();
    return directory;
}

void write_bytes(fs::path const& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fuzz::check(out.good());
}

std::optional<std::string> contents(fs::path const& path)
{
    std::error_code error;
    if (!fs::exists(path, error))
        return std::nullopt;
    auto text = core::read_file(path.string());
    fuzz::check(text.has_value());
    return std::move(*text);
}

std::vector<std::string_view> split_answers(std::string_view rest)
{
    constexpr std::string_view separator = "\n---\n";
    std::vector<std::string_view> answers;
    auto const at = rest.find(separator);
    answers.push_back(rest.substr(0, at));
    if (at != std::string_view::npos)
        answers.push_back(rest.substr(at + separator.size()));
    return answers;
}

// The most that may be on the disk after this answer.
std::optional<std::uint64_t> announced_end(Served const& served, std::uint64_t existing)
{
    auto const& head = served.head;
    if (head.status == 200)
        return head.content_length;
    if (head.status == 206 && head.content_range && head.content_range->first == existing && head.content_range->last
        && *head.content_range->last < UINT64_MAX)
        return *head.content_range->last + 1;
    return std::nullopt;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string const existing(data[0] % 24, 'p');
    std::string_view const rest(reinterpret_cast<char const*>(data + 1), size - 1);

    auto const& directory = scratch();
    auto const final_path = directory / kName;
    auto const partial_path = directory / (std::string(kName) + platform::kPartialFileSuffix);
    fs::remove(final_path);
    fs::remove(partial_path);
    if (!existing.empty())
        write_bytes(partial_path, existing);

    ScriptedHub hub(split_answers(rest));
    platform::SnapshotProgress progress({ kName }, nullptr, std::chrono::milliseconds(0));
    platform::HttpRequest request { .url = "https://hub.example/owner/model/resolve/main/model.bin" };
    auto const done = platform::download_hub_file(hub, request, directory, kName, progress);

    for (auto const& entry : fs::directory_iterator(directory))
        fuzz::check(entry.path() == final_path || entry.path() == partial_path);
    auto const complete = contents(final_path);
    auto const partial = contents(partial_path);
    auto const on_disk = complete ? complete : partial;

    if (!hub.served().empty()) {
        auto const& last = hub.served().back();
        auto const start = hub.served().size() == 2 ? std::uint64_t { 0 } : existing.size();
        if (auto const end = announced_end(last, start); end && on_disk)
            fuzz::check(on_disk->size() <= std::max<std::uint64_t>(*end, start));
    }

    if (!done) {
        fuzz::check(!complete);
        fuzz::check(done.error().text.starts_with(std::string(kName) + ": "));
        return 0;
    }
    fuzz::check(complete && !partial);
    fuzz::check(!hub.served().empty());
    auto const& last = hub.served().back();
    auto const start = hub.served().size() == 2 ? std::string() : existing;
    auto const announced = platform::announced_object(last.head).size;
    fuzz::check(announced.has_value() && complete->size() == *announced);
    switch (last.head.status) {
    case 200:
        fuzz::check(*complete == last.body);
        if (last.head.content_length)
            fuzz::check(last.body.size() == *last.head.content_length);
        break;
    case 206:
        fuzz::check(last.head.content_range && last.head.content_range->first == start.size());
        fuzz::check(*complete == start + last.body);
        fuzz::check(last.head.content_range->last && complete->size() == *last.head.content_range->last + 1);
        if (last.head.content_range->complete_length)
            fuzz::check(*last.head.content_range->last < *last.head.content_range->complete_length);
        if (last.head.content_length)
            fuzz::check(*last.head.content_length == last.body.size());
        break;
    case 416:
        fuzz::check(!start.empty() && *complete == start);
        fuzz::check(last.head.content_range && last.head.content_range->complete_length == start.size());
        break;
    default:
        fuzz::check(false);
    }
    return 0;
}
