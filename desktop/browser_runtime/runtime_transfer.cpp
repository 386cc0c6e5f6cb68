/*
 * Fetches the manifest and the archive, each with one blocking GET whose response the client hands
 * to a sink. `on_head` judges the status and the declared length, then `on_data` enforces the size
 * limit on the bytes that really arrive. A sink that refuses a response stores its text through
 * `fail`, and `failure_text` later prefers that text to the client's own. The manifest is parsed,
 * and the archive flushed and closed, only after the GET has succeeded.
 */
#include "desktop/browser_runtime/runtime_transfer.h"

#include "core/sys.h"
#include "desktop/browser_runtime/runtime_download.h"
#include "desktop/records/result.h"

#include <fcntl.h>

#include <algorithm>
#include <fmt/format.h>
#include <optional>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// Lower bound for the elapsed time handed to the progress callback, so that a speed worked out as
// bytes over seconds never divides by zero: a piece that comes 0.2 ms after the head is reported
// with 0.001 s.
constexpr double kShortestElapsedSeconds = 0.001;

bool is_error_status(long status)
{
    return status >= 400 && status <= 599;
}

std::string status_text(platform::HttpResponseHead const& head)
{
    return fmt::format("HTTP {} from {}", head.status, head.url);
}

platform::HttpRequest request_for(std::string url, BrowserRuntimeEndpoints const& endpoints, std::stop_token cancel)
{
    return {
        .url = std::move(url),
        .connect_timeout = endpoints.connect_timeout,
        // The whole request has its own limit; no separate one for a pause.
        .stall_timeout = endpoints.request_timeout,
        .total_timeout = endpoints.request_timeout,
        .redirects = platform::RedirectPolicy::HttpsOnly,
        .ca_file = endpoints.ca_file,
        .cancel = std::move(cancel),
    };
}

// A sink that ends the transfer with a text of its own keeps it here, so
// that the text reaches the user unchanged.
class FailingSink : public platform::HttpBodySink {
public:
    bool head_seen() const { return m_head_seen; }
    std::optional<std::string> const& failure() const { return m_failure; }

protected:
    void saw_head() { m_head_seen = true; }
    std::unexpected<core::Error> fail(std::string text)
    {
        // Copied here and moved on the next line; in the other order the member would keep a
        // moved-from string.
        m_failure = text;
        return std::unexpected(core::Error::message(std::move(text)));
    }

private:
    bool m_head_seen { false };
    std::optional<std::string> m_failure;
};

class ManifestSink final : public FailingSink {
public:
    Result<void, core::Error> on_head(platform::HttpResponseHead const& head) override
    {
        saw_head();
        if (is_error_status(head.status))
            return fail(fmt::format("Chromium 稳定版信息返回异常：{}", status_text(head)));
        // The declared length is optional, so this is only an early exit; `on_data` limits the
        // body in either case.
        if (head.content_length && *head.content_length > kManifestSizeLimit)
            return too_large();
        return {};
    }

    Result<void, core::Error> on_data(std::string_view bytes) override
    {
        // The subtraction cannot wrap, because the body never grows past the limit. With 4,194,000
        // bytes held of the 4,194,304 allowed, a piece of 304 bytes is taken and one of 305
        // refused.
        if (bytes.size() > kManifestSizeLimit - m_body.size())
            return too_large();
        m_body.append(bytes);
        return {};
    }

    std::string const& body() const { return m_body; }

private:
    std::unexpected<core::Error> too_large()
    {
        return fail(fmt::format("无法解析 Chromium 稳定版信息：the manifest is larger than {} bytes", kManifestSizeLimit));
    }

    std::string m_body;
};

class ArchiveSink final : public FailingSink {
public:
    ArchiveSink(std::filesystem::path file, ArchiveProgress const& progress)
        : m_path(std::move(file))
        , m_progress(progress)
    {
    }

    Result<void, core::Error> on_head(platform::HttpResponseHead const& head) override
    {
        saw_head();
        if (is_error_status(head.status))
            return fail(fmt::format("内置 Chromium 下载服务返回异常：{}", status_text(head)));
        if (head.content_length) {
            // Comes before the length is reported and the file opened, so an archive declared too
            // large leaves neither a new total nor a file behind.
            if (*head.content_length > kArchiveSizeLimit)
                return fail(kArchiveSizeLimitText);
            if (m_progress.length_known)
                m_progress.length_known(*head.content_length);
        }
        auto file = core::sys::open(m_path.string(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (!file)
            return fail(fmt::format("无法创建浏览器下载文件：{}", core::sys::os_error_text(file.error())));
        m_file = std::move(*file);
        m_start = Clock::now();
        // Set one second back so that the first piece is reported at once instead of after a full
        // interval; this holds while `kProgressInterval` is no longer than a second.
        m_last_report = m_start - std::chrono::seconds(1);
        return {};
    }

    Result<void, core::Error> on_data(std::string_view bytes) override
    {
        // Tested before the addition, which could otherwise wrap to a small number and slip under
        // the limit below.
        if (bytes.size() > UINT64_MAX - m_received)
            return fail("浏览器下载体积溢出。");
        auto const received = m_received + bytes.size();
        // Exactly 500,000,000 bytes are accepted. With 499,999,990 received, a piece of 10 bytes
        // is written, while one of 11 ends the transfer with none of it written.
        if (received > kArchiveSizeLimit)
            return fail(kArchiveSizeLimitText);
        if (auto written = core::sys::write_all(m_file.get(), bytes); !written)
            return fail(fmt::format("无法保存浏览器下载内容：{}", core::sys::os_error_text(written.error())));
        m_received = received;

        auto const now = Clock::now();
        // Pieces that arrive within the interval are counted but not reported, the last one
        // possibly among them. The full count still reaches the status, through the return value
        // of `finish` and the caller's `archive_complete`.
        if (now - m_last_report >= kProgressInterval) {
            auto const seconds = std::max(std::chrono::duration<double>(now - m_start).count(), kShortestElapsedSeconds);
            if (m_progress.progress)
                m_progress.progress(m_received, seconds);
            m_last_report = now;
        }
        return {};
    }

    Result<std::uint64_t> finish()
    {
        // Write errors that the system has held back can surface in the flush or the close, so
        // either one failing fails the download, although each write had succeeded.
        auto synced = core::sys::fsync(m_file.get());
        if (synced)
            synced = m_file.close();
        if (!synced)
            return std::unexpected(fmt::format("无法完成浏览器下载文件：{}", core::sys::os_error_text(synced.error())));
        return m_received;
    }

private:
    std::filesystem::path m_path;
    // A reference, not a copy: the caller's object must live as long as the sink.
    ArchiveProgress const& m_progress;
    core::Fd m_file;
    std::uint64_t m_received { 0 };
    Clock::time_point m_start;
    Clock::time_point m_last_report;
};

// The sink's own text, or the client's failure with the lead-in of the
// step it happened in: before the response's head, or while its body came.
std::string failure_text(platform::HttpError const& error, FailingSink const& sink, std::string_view no_response, std::string_view interrupted)
{
    // The sink's text is used only when the client blames the sink. Otherwise the head decides the
    // lead-in: a refused connection gets `no_response`, a connection lost in the middle of the
    // body gets `interrupted`.
    if (error.kind == platform::HttpFailure::Sink && sink.failure())
        return *sink.failure();
    return fmt::format("{}{}", sink.head_seen() ? interrupted : no_response, error.text);
}

}

Result<VersionManifest> fetch_version_manifest(platform::HttpClient& client, BrowserRuntimeEndpoints const& endpoints, std::stop_token cancel)
{
    ManifestSink sink;
    auto const answered = client.get(request_for(endpoints.manifest_url, endpoints, std::move(cancel)), sink);
    if (!answered)
        return std::unexpected(failure_text(answered.error(), sink, "无法读取 Chromium 稳定版信息：", "无法解析 Chromium 稳定版信息："));
    auto manifest = parse_version_manifest(sink.body());
    if (!manifest)
        return std::unexpected(fmt::format("无法解析 Chromium 稳定版信息：{}", manifest.error().text()));
    return std::move(*manifest);
}

Result<std::uint64_t> download_archive(platform::HttpClient& client, std::string const& url, std::filesystem::path const& file,
    BrowserRuntimeEndpoints const& endpoints, std::stop_token cancel, ArchiveProgress const& progress)
{
    ArchiveSink sink(file, progress);
    auto const answered = client.get(request_for(url, endpoints, std::move(cancel)), sink);
    if (!answered)
        return std::unexpected(failure_text(answered.error(), sink, "内置 Chromium 下载失败：", "内置 Chromium 下载中断："));
    // The file is flushed and closed before the count is returned, so the caller can open the
    // archive by its path straight away.
    return sink.finish();
}

}
