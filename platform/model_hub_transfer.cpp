#include "platform/model_hub_transfer.h"

#include "core/sys.h"

#include <fcntl.h>
#include <fmt/format.h>

namespace platform {

namespace {

// Writeback of the file is started every so often, so the flush before the
// rename does not have to write gigabytes at once.
constexpr std::uint64_t kWritebackChunkBytes = 64ull * 1024 * 1024;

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
        if (head.status == 200) {
            m_offset = 0;
            if (m_existing > 0)
                TRY(core::sys::ftruncate(m_fd, 0));
            m_expected_end = head.content_length;
        } else if (head.status == 206) {
            auto const& range = head.content_range;
            if (!range || range->first != m_existing)
                return refuse(fmt::format("the server answered {} from another byte than the {} already here", m_name, m_existing));
            m_offset = m_existing;
            if (range->last)
                m_expected_end = *range->last + 1;
            else if (head.content_length)
                m_expected_end = m_existing + *head.content_length;
        } else if (head.status == 416 && m_existing > 0) {
            auto complete = head.content_range ? head.content_range->complete_length : std::nullopt;
            m_outcome = complete == m_existing ? Outcome::AlreadyWhole : Outcome::StartOver;
            return {};
        } else {
            return refuse(status_text(head.status, m_name));
        }
        m_written_back = m_offset;
        m_progress.started(m_name, m_offset, m_expected_end.value_or(0));
        return {};
    }

    core::ErrorOr<void> on_data(std::string_view bytes) override
    {
        if (m_outcome != Outcome::Body)
            return {};
        if (m_expected_end && bytes.size() > *m_expected_end - m_offset)
            return refuse(fmt::format("the server sent more of {} than the {} bytes it announced", m_name, *m_expected_end));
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
    std::optional<std::uint64_t> expected_end() const { return m_expected_end; }

private:
    int m_fd;
    std::string const& m_name;
    std::uint64_t m_existing;
    SnapshotProgress& m_progress;
    Outcome m_outcome { Outcome::Body };
    std::uint64_t m_offset { 0 };
    std::uint64_t m_written_back { 0 };
    std::optional<std::uint64_t> m_expected_end;
};

HubError failed(std::string const& name, std::string const& text)
{
    return HubError { .kind = HubFailure::Failed, .text = fmt::format("{}: {}", name, text) };
}

HubError from_http(std::string const& name, HttpError const& error)
{
    if (error.kind == HttpFailure::Cancelled)
        return HubError { .kind = HubFailure::Cancelled, .text = "cancelled" };
    return failed(name, error.text);
}

}

HubResult<void> download_hub_file(HttpClient& http, HttpRequest request, std::filesystem::path const& directory, std::string const& name, SnapshotProgress& progress)
{
    auto const final_path = (directory / name).string();
    auto const partial_path = final_path + kPartialFileSuffix;

    auto opened = core::sys::open(partial_path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (!opened)
        return std::unexpected(failed(name, opened.error().text()));
    auto fd = std::move(*opened);
    auto stat = core::sys::fstat(fd.get());
    if (!stat)
        return std::unexpected(failed(name, stat.error().text()));
    if (!S_ISREG(stat->st_mode))
        return std::unexpected(failed(name, fmt::format("{} is not a regular file", partial_path)));
    auto existing = static_cast<std::uint64_t>(stat->st_size);

    std::uint64_t size = 0;
    for (int attempt = 0;; ++attempt) {
        request.range_start = existing > 0 ? std::optional(existing) : std::nullopt;
        PartialFileSink sink(fd.get(), name, existing, progress);
        auto head = http.get(request, sink);
        if (!head)
            return std::unexpected(from_http(name, head.error()));
        if (sink.outcome() == PartialFileSink::Outcome::AlreadyWhole) {
            progress.started(name, existing, existing);
            size = existing;
            break;
        }
        if (sink.outcome() == PartialFileSink::Outcome::StartOver) {
            if (attempt > 0)
                return std::unexpected(failed(name, "the server refused every range of the file"));
            if (auto truncated = core::sys::ftruncate(fd.get(), 0); !truncated)
                return std::unexpected(failed(name, truncated.error().text()));
            existing = 0;
            continue;
        }
        if (auto expected = sink.expected_end(); expected && sink.offset() != *expected)
            return std::unexpected(failed(name, fmt::format("the transfer ended at {} of {} bytes", sink.offset(), *expected)));
        size = sink.offset();
        break;
    }

    if (auto flushed = core::sys::fsync(fd.get()); !flushed)
        return std::unexpected(failed(name, flushed.error().text()));
    if (auto closed = fd.close(); !closed)
        return std::unexpected(failed(name, closed.error().text()));
    if (auto renamed = core::sys::rename(partial_path, final_path); !renamed)
        return std::unexpected(failed(name, renamed.error().text()));
    progress.completed(name, size);
    return {};
}

}
