// FakeHttpClient: an HttpClient over files held in memory, for the
// download managers' tests. It answers ranges like a server (206 from the
// asked byte), can refuse a file with a status, and can hold a transfer
// after its first byte until the request is cancelled or the test lets it
// go (or, slow to stop, until the test lets it go). Records every
// request. Any thread.
#pragma once

#include "platform/http_client.h"
#include "platform/http_url.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class FakeHttpClient final : public platform::HttpClient {
public:
    struct File {
        long status { 200 };
        std::string body;
        bool hold { false };
        // While held, a cancel is noticed only once the test lets go, like
        // a transfer that is slow to stop.
        bool slow_to_stop { false };
    };

    struct Request {
        std::string url;
        std::optional<std::uint64_t> range_start;
    };

    void set_file(std::string const& name, File file)
    {
        std::lock_guard lock(m_mutex);
        m_files[name] = std::move(file);
    }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    std::size_t held() const
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }

    void release_held()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_released_or_cancelled.notify_all();
    }

    // Waits until `count` transfers are held (at most a minute: the limit
    // only bounds a fault).
    bool wait_for_held(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_held >= count; });
    }

    platform::HttpResult<platform::HttpResponseHead> get(platform::HttpRequest const& request, platform::HttpBodySink& sink) override
    {
        auto const name = request.url.substr(request.url.rfind('/') + 1);
        File file;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back({ request.url, request.range_start });
            auto it = m_files.find(name);
            file = it == m_files.end() ? File { .status = 404 } : it->second;
        }
        platform::HttpResponseHead head { .status = file.status, .url = platform::without_user_info(request.url) };
        if (file.status != 200) {
            if (auto accepted = sink.on_head(head); !accepted)
                return std::unexpected(platform::HttpError { platform::HttpFailure::Sink, accepted.error().text() });
            return head;
        }
        std::uint64_t const offset = request.range_start.value_or(0);
        auto const size = file.body.size();
        head.content_length = size - offset;
        if (offset > 0) {
            head.status = 206;
            head.content_range = platform::ContentRange { offset, size - 1, size };
        }
        if (auto accepted = sink.on_head(head); !accepted)
            return std::unexpected(platform::HttpError { platform::HttpFailure::Sink, accepted.error().text() });
        std::string_view rest = std::string_view(file.body).substr(offset);
        if (file.hold && !rest.empty()) {
            if (auto accepted = sink.on_data(rest.substr(0, 1)); !accepted)
                return std::unexpected(platform::HttpError { platform::HttpFailure::Sink, accepted.error().text() });
            rest.remove_prefix(1);
            std::unique_lock lock(m_mutex);
            ++m_held;
            m_changed.notify_all();
            if (file.slow_to_stop)
                m_released_or_cancelled.wait(lock, [&] { return m_released; });
            else
                m_released_or_cancelled.wait(lock, request.cancel, [&] { return m_released; });
            --m_held;
            if (request.cancel.stop_requested())
                return std::unexpected(platform::HttpError { platform::HttpFailure::Cancelled, "cancelled" });
        }
        if (auto accepted = sink.on_data(rest); !accepted)
            return std::unexpected(platform::HttpError { platform::HttpFailure::Sink, accepted.error().text() });
        return head;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable_any m_released_or_cancelled;
    std::map<std::string, File> m_files;
    std::vector<Request> m_requests;
    std::size_t m_held { 0 };
    bool m_released { false };
};

}
