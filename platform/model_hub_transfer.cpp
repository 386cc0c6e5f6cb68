#include "platform/model_hub_transfer.h"

#include "core/sys.h"
#include "platform/file_digest.h"
#include "platform/model_hub_object.h"

#include <algorithm>
#include <fcntl.h>
#include <fmt/format.h>

namespace platform {

namespace {

// Writeback of the file is started every so often, so the flush before the
// rename does not have to write gigabytes at once.
constexpr std::uint64_t kWritebackChunkBytes = 64ull * 1024 * 1024;
// Answers one file may take in one snapshot: an answer that ends short of
// the announced size is resumed, one whose bytes do not match the announced
// SHA-256 fetched again, while answers are left.
constexpr int kMaxAnswersPerFile = 3;

std::unexpected<core::Error> refuse(std::string text)
{
    return std::unexpected(core::Error::message(std::move(text)));
}

std::string status_text(long status, std::string const& name)
{
    if (status == 429)
        return fmt::format("HTTP 429 Too Many Requests for {}: rate limit reached", name);
    return fmt::format("HTTP {} for {}", status, name);
}

// Writes one answer's body into the partial file.
class PartialFileSink final : public HttpBodySink {
public:
    PartialFileSink(int fd, std::string const& name, std::uint64_t existing, SnapshotProgress& progress)
        : m_fd(fd)
        , m_name(name)
        , m_existing(existing)
        , m_progress(progress)
    {
    }

    enum class Outcome {
        Body,           // the body was written from `offset`
        AlreadyWhole,   // 416: the partial file holds the whole file
        StartOver,      // 416 for another length: fetch it all again
    };

    core::ErrorOr<void> on_head(HttpResponseHead const& head) override
    {
        m_object = announced_object(head);
        if (head.status == 200) {
            m_offset = 0;
            if (m_existing > 0)
                TRY(core::sys::ftruncate(m_fd, 0));
            m_expected_end = head.content_length;
        } else if (head.status == 206) {
            auto const& range = head.content_range;
            if (!range || range->first != m_existing || !range->last)
                return refuse(fmt::format("the server answered {} from another byte than the {} already here", m_name, m_existing));
            // A range that says one thing and a body or a length that says
            // another: which of them is right is unknown, so none is taken.
            if (range->complete_length && *range->last >= *range->complete_length)
                return refuse(fmt::format("the server's range {}-{} of {} ends past the file's {} bytes", *range->first, *range->last, m_name,
                    *range->complete_length));
            if (head.content_length && *head.content_length != *range->last - *range->first + 1)
                return refuse(fmt::format("the server's range {}-{} of {} disagrees with the {} bytes of its body", *range->first, *range->last, m_name,
                    *head.content_length));
            m_offset = m_existing;
            m_expected_end = *range->last + 1;
        } else if (head.status == 416 && m_existing > 0) {
            m_outcome = m_object.size == m_existing ? Outcome::AlreadyWhole : Outcome::StartOver;
            return {};
        } else {
            return refuse(status_text(head.status, m_name));
        }
        // Never more than the hub said the file holds, nor more than this
        // answer said it sends.
        if (m_object.size)
            m_limit = m_expected_end ? std::min(*m_expected_end, *m_object.size) : *m_object.size;
        else
            m_limit = m_expected_end;
        m_written_back = m_offset;
        m_progress.started(m_name, m_offset, m_object.size.value_or(m_expected_end.value_or(0)));
        return {};
    }

    core::ErrorOr<void> on_data(std::string_view bytes) override
    {
        if (m_outcome != Outcome::Body)
            return {};
        if (m_limit && bytes.size() > *m_limit - std::min(m_offset, *m_limit))
            return refuse(fmt::format("the server sent more of {} than the {} bytes it announced", m_name, *m_limit));
        TRY(core::sys::pwrite_all(m_fd, bytes, static_cast<off_t>(m_offset)));
        m_offset += bytes.size();
        if (m_offset - m_written_back >= kWritebackChunkBytes) {
            (void)core::sys::start_writeback(m_fd, static_cast<off_t>(m_written_back), static_cast<off_t>(m_offset - m_written_back));
            m_written_back = m_offset;
        }
        m_progress.advanced(m_name, m_offset);
        return {};
    }

    Outcome outcome() const { return m_outcome; }
    std::uint64_t offset() const { return m_offset; }
    // The whole file's size as the hub or the answer announced it
    // (announced_object); none when neither said, as for a body that ends
    // where the line closes.
    std::optional<std::uint64_t> expected_size() const { return m_object.size; }
    std::optional<std::string> const& expected_sha256() const { return m_object.sha256; }

private:
    int m_fd;
    std::string const& m_name;
    std::uint64_t m_existing;
    SnapshotProgress& m_progress;
    Outcome m_outcome { Outcome::Body };
    std::uint64_t m_offset { 0 };
    std::uint64_t m_written_back { 0 };
    std::optional<std::uint64_t> m_expected_end;
    std::optional<std::uint64_t> m_limit;
    HubObject m_object;
};

HubError file_transfer_error(std::string const& name, std::string const& text)
{
    return HubError { .kind = HubFailure::Failed, .text = fmt::format("{}: {}", name, text) };
}

HubError from_http(std::string const& name, HttpError const& error)
{
    if (error.kind == HttpFailure::Cancelled)
        return HubError { .kind = HubFailure::Cancelled, .text = "cancelled" };
    return file_transfer_error(name, error.text);
}

}

HubResult<void> download_hub_file(HttpClient& http, HttpRequest request, std::filesystem::path const& directory, std::string const& name, SnapshotProgress& progress)
{
    auto const final_path = (directory / name).string();
    auto const partial_path = final_path + kPartialFileSuffix;

    auto opened = core::sys::open(partial_path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (!opened)
        return std::unexpected(file_transfer_error(name, opened.error().text()));
    auto fd = std::move(*opened);
    auto stat = core::sys::fstat(fd.get());
    if (!stat)
        return std::unexpected(file_transfer_error(name, stat.error().text()));
    if (!S_ISREG(stat->st_mode))
        return std::unexpected(file_transfer_error(name, fmt::format("{} is not a regular file", partial_path)));
    auto existing = static_cast<std::uint64_t>(stat->st_size);

    std::uint64_t size = 0;
    bool refused_range = false;
    for (int answers = 1;; ++answers) {
        request.range_start = existing > 0 ? std::optional(existing) : std::nullopt;
        PartialFileSink sink(fd.get(), name, existing, progress);
        auto head = http.get(request, sink);
        if (!head)
            return std::unexpected(from_http(name, head.error()));
        if (sink.outcome() == PartialFileSink::Outcome::StartOver) {
            if (refused_range)
                return std::unexpected(file_transfer_error(name, "the server refused every range of the file"));
            refused_range = true;
            if (auto truncated = core::sys::ftruncate(fd.get(), 0); !truncated)
                return std::unexpected(file_transfer_error(name, truncated.error().text()));
            existing = 0;
            --answers;
            continue;
        }
        bool const already_whole = sink.outcome() == PartialFileSink::Outcome::AlreadyWhole;
        auto const have = already_whole ? existing : sink.offset();
        auto const expected = sink.expected_size();
        bool const answers_left = answers < kMaxAnswersPerFile;

        // Nothing says how long the file is, so nothing says the bytes are
        // all of it: they stay for the next run, whose range answer names
        // the whole length.
        if (!expected)
            return std::unexpected(file_transfer_error(name, fmt::format("the hub announced no size for it, so the {} bytes received are kept for the next download", have)));
        // Short of what the hub announced, though the answer looked whole
        // (a line closed early, a Content-Length too small): what arrived
        // stays, and the rest is asked for from there.
        if (*expected > have) {
            if (answers_left && have > existing) {
                existing = have;
                continue;
            }
            return std::unexpected(file_transfer_error(name, fmt::format("the transfer ended at {} of {} bytes", have, *expected)));
        }
        if (have > *expected)
            return std::unexpected(file_transfer_error(name, fmt::format("the {} bytes here are more than the {} the hub announced", have, *expected)));

        if (auto const& announced = sink.expected_sha256()) {
            auto const digest = sha256_of_file(fd.get(), have);
            if (!digest)
                return std::unexpected(file_transfer_error(name, digest.error().text()));
            if (*digest != *announced) {
                // Which bytes are wrong is unknown: all of them go.
                if (auto truncated = core::sys::ftruncate(fd.get(), 0); !truncated)
                    return std::unexpected(file_transfer_error(name, truncated.error().text()));
                if (answers_left) {
                    existing = 0;
                    continue;
                }
                return std::unexpected(file_transfer_error(name, fmt::format("the bytes received do not match the SHA-256 {} the hub announced", *announced)));
            }
        }
        if (already_whole)
            progress.started(name, existing, existing);
        size = have;
        break;
    }

    if (auto flushed = core::sys::fsync(fd.get()); !flushed)
        return std::unexpected(file_transfer_error(name, flushed.error().text()));
    if (auto closed = fd.close(); !closed)
        return std::unexpected(file_transfer_error(name, closed.error().text()));
    if (auto renamed = core::sys::rename(partial_path, final_path); !renamed)
        return std::unexpected(file_transfer_error(name, renamed.error().text()));
    progress.completed(name, size);
    return {};
}

}
