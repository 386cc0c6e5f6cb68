// How far past its caller's deadline the DevTools start-up probe returns.
// A loopback endpoint answers every "/json/version" with a 500 after a
// pause, so attempts keep failing and end at many points before the
// deadline; another never answers at all. Each wait's lateness (return
// time minus deadline; negative when early) is printed with the machine's
// load beside it. Figures only: nothing here is judged against a limit.
#include "bench/support/load_average.h"
#include "core/tcp.h"
#include "desktop/chatgpt_bridge/devtools_url.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Serves every connection on a thread of its own until stopped: reads the
// request head, waits `pause` and answers 500, or stays silent when
// `pause` is none, until the client closes.
class PausingEndpoint {
public:
    explicit PausingEndpoint(std::optional<std::chrono::milliseconds> pause)
        : m_listener(*core::TcpListener::bind_loopback(0))
        , m_pause(pause)
    {
        m_acceptor = std::thread([this] {
            while (!m_stopping) {
                auto stream = m_listener.accept();
                if (!stream || m_stopping)
                    continue;
                m_connections.emplace_back([this, stream = std::move(*stream)]() mutable { serve(stream); });
            }
        });
    }
    ~PausingEndpoint()
    {
        m_stopping = true;
        (void)core::TcpStream::connect_loopback(m_listener.port(), 250ms);
        m_acceptor.join();
        for (auto& connection : m_connections)
            connection.join();
    }

    std::uint16_t port() const { return m_listener.port(); }

private:
    void serve(core::TcpStream& stream)
    {
        (void)stream.set_read_timeout(100ms);
        std::array<char, 4096> buffer {};
        std::string head;
        auto const started = Clock::now();
        while (head.find("\r\n\r\n") == std::string::npos && Clock::now() - started < 5s) {
            auto count = stream.read(buffer);
            if (count && *count == 0)
                return;
            if (count)
                head.append(buffer.data(), *count);
        }
        if (m_pause) {
            std::this_thread::sleep_for(*m_pause);
            (void)stream.write_all("HTTP/1.1 500 Starting\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // Silent until the client closes (or 5 s pass).
        while (Clock::now() - started < 5s) {
            auto count = stream.read(buffer);
            if (count && *count == 0)
                return;
        }
    }

    core::TcpListener m_listener;
    std::optional<std::chrono::milliseconds> m_pause;
    std::atomic<bool> m_stopping { false };
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
};

void measure(char const* name, std::optional<std::chrono::milliseconds> pause)
{
    std::vector<double> late_ms;
    PausingEndpoint endpoint(pause);
    // Deadlines 150 to 1,400 ms away in steps of 23 ms, so attempts end at
    // every point of the 80 ms poll and of the attempt before the deadline.
    for (auto wait = 150ms; wait <= 1400ms; wait += 23ms) {
        auto const deadline = Clock::now() + wait;
        (void)desktop::read_devtools_url_cancellable(endpoint.port(), deadline, {});
        late_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - deadline).count());
    }
    std::sort(late_ms.begin(), late_ms.end());
    fmt::print("{}: {} waits, past the deadline by min {:.1f} / median {:.1f} / max {:.1f} ms (load {})\n", name, late_ms.size(), late_ms.front(),
        late_ms[late_ms.size() / 2], late_ms.back(), bench_figures::load_average());
}

}

int main()
{
    measure("endpoint answering 500 after 120 ms", 120ms);
    measure("endpoint answering 500 after 430 ms", 430ms);
    measure("endpoint that never answers", std::nullopt);
    return 0;
}
