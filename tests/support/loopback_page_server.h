// LoopbackPageServer: an HTTP server on 127.0.0.1 and a free port that
// serves one HTML page at "/chat", standing in for the chat site in the
// browser tests. It runs on a thread of its own until destroyed.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace test_support {

class LoopbackPageServer {
public:
    explicit LoopbackPageServer(std::string html)
        : m_html(std::move(html))
    {
        m_server.Get("/chat", [this](httplib::Request const&, httplib::Response& response) { response.set_content(m_html, "text/html; charset=utf-8"); });
        // Bound and listening from here on; requests wait in the backlog
        // until the thread accepts them.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    LoopbackPageServer(LoopbackPageServer const&) = delete;
    LoopbackPageServer& operator=(LoopbackPageServer const&) = delete;
    ~LoopbackPageServer()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    int port() const { return m_port; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string page_url() const { return "http://" + host() + "/chat"; }

private:
    std::string m_html;
    httplib::Server m_server;
    int m_port { -1 };
    std::thread m_thread;
};

}
