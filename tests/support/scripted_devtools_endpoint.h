// ScriptedEndpoint: a loopback server that plays a DevTools endpoint the way
// a test scripts it, byte by byte: HTTP answers to "/json/version", a
// WebSocket upgrade, frames split, fragmented, late or malformed.
//
// It listens on a free port of its own and runs the script on each
// connection, on a thread per connection; the connection closes when the
// script returns. The frames the script reads from the client are checked with
// the program's own frame reader (client frames must be masked); the frames
// it writes are built with the program's frame writer, or written raw.
// Destroying the endpoint stops accepting and waits for the scripts running.
#pragma once

#include "core/json_writer.h"
#include "core/tcp.h"
#include "desktop/chatgpt_bridge/websocket_frame.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "core/base64.h"
#include "core/text.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>

namespace test_support {

class EndpointConnection {
public:
    explicit EndpointConnection(core::TcpStream stream)
        : m_stream(std::move(stream))
    {
    }

    // The request head up to and including its blank line ("" when the
    // client went away first).
    std::string read_request_head()
    {
        for (;;) {
            if (auto end = m_pending.find("\r\n\r\n"); end != std::string::npos) {
                std::string head = m_pending.substr(0, end + 4);
                m_pending.erase(0, end + 4);
                return head;
            }
            if (!receive_some(std::chrono::seconds(5)))
                return {};
        }
    }

    void write(std::string_view bytes) { (void)m_stream.write_all(bytes); }

    // Reads the upgrade request and answers 101 with the right accept value;
    // the request head is kept in `upgrade_request`.
    void accept_websocket() { answer_upgrade(read_request_head()); }

    // Answers an upgrade request whose head was already read.
    void answer_upgrade(std::string head)
    {
        upgrade_request = std::move(head);
        std::string key;
        for (auto line : core::split_lines(upgrade_request)) {
            auto const colon = line.find(':');
            if (colon != std::string_view::npos && core::equals_ignoring_ascii_case(line.substr(0, colon), "Sec-WebSocket-Key"))
                key = std::string(core::trim(line.substr(colon + 1)));
        }
        std::string const input = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
        unsigned int size = 0;
        EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_sha1(), nullptr);
        write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
            + core::base64_encode(std::span<unsigned char const>(digest.data(), size)) + "\r\n\r\n");
    }

    // The next frame from the client, none when it closed or went silent
    // for `wait`.
    std::optional<desktop::WebSocketFrame> read_frame(std::chrono::milliseconds wait = std::chrono::seconds(5))
    {
        for (;;) {
            auto frame = desktop::read_websocket_frame(m_pending, 1 << 30, desktop::FrameMasking::Required);
            if (!frame) {
                ADD_FAILURE() << "client frame: " << frame.error();
                return std::nullopt;
            }
            if (*frame) {
                m_pending.erase(0, (*frame)->size);
                return std::move(**frame);
            }
            if (!receive_some(wait))
                return std::nullopt;
        }
    }

    // The next text frame, parsed (null when none came).
    nlohmann::json read_command()
    {
        auto frame = read_frame();
        if (!frame)
            return nullptr;
        EXPECT_EQ(frame->opcode, desktop::WebSocketOpcode::Text);
        last_command_text = frame->payload;
        return nlohmann::json::parse(frame->payload, nullptr, false);
    }

    static std::string frame(desktop::WebSocketOpcode opcode, std::string_view payload, bool fin = true)
    {
        std::string out;
        desktop::append_websocket_frame(out, opcode, payload, fin, std::nullopt);
        return out;
    }

    void send_text(std::string_view text) { write(frame(desktop::WebSocketOpcode::Text, text)); }
    void send_json(nlohmann::json const& value) { send_text(core::json::write_compact(value)); }
    void reply(nlohmann::json const& command, nlohmann::json result)
    {
        send_json({ { "id", command.value("id", 0) }, { "result", std::move(result) } });
    }

    std::string upgrade_request;
    std::string last_command_text;

private:
    bool receive_some(std::chrono::milliseconds wait)
    {
        auto ready = m_stream.wait_readable(wait);
        if (!ready || !*ready)
            return false;
        std::array<char, 65536> chunk {};
        auto count = m_stream.read(chunk);
        if (!count || *count == 0)
            return false;
        m_pending.append(chunk.data(), *count);
        return true;
    }

    core::TcpStream m_stream;
    std::string m_pending;
};

class ScriptedEndpoint {
public:
    using Script = std::function<void(EndpointConnection&)>;

    explicit ScriptedEndpoint(Script script)
        : m_listener(core::TcpListener::bind_loopback(0))
        , m_script(std::move(script))
    {
        if (!m_listener) {
            ADD_FAILURE() << "listen: " << m_listener.error().text();
            return;
        }
        m_thread = std::thread([this] { serve(); });
    }
    ScriptedEndpoint(ScriptedEndpoint const&) = delete;
    ScriptedEndpoint& operator=(ScriptedEndpoint const&) = delete;
    ~ScriptedEndpoint() { stop(); }

    std::uint16_t port() const { return m_listener ? m_listener->port() : 0; }
    int connections() const { return m_connections.load(); }

    // Stops accepting, waits for the running script and frees the port.
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener)
            m_listener = std::unexpected(core::Error::message("stopped"));
    }

private:
    void serve()
    {
        while (!m_stopping) {
            pollfd entry { .fd = m_listener->fd(), .events = POLLIN, .revents = 0 };
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            auto accepted = m_listener->accept();
            if (!accepted)
                continue;
            ++m_connections;
            m_sessions.emplace_back([this, stream = std::move(*accepted)]() mutable {
                EndpointConnection connection(std::move(stream));
                m_script(connection);
            });
        }
        for (auto& session : m_sessions)
            session.join();
    }

    core::ErrorOr<core::TcpListener> m_listener;
    Script m_script;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_connections { 0 };
    std::vector<std::thread> m_sessions;
    std::thread m_thread;
};

// Plays a browser: "/json/version" answers `url`, any other request is
// taken as the WebSocket upgrade and then handed to `on_socket`.
inline void serve_as_browser(EndpointConnection& connection, std::string const& url,
    std::function<void(EndpointConnection&)> const& on_socket);

// The HTTP answer of a DevTools endpoint whose browser address is `url`.
inline std::string version_response(std::string_view url)
{
    std::string const body = core::json::write_compact(nlohmann::json { { "Browser", "Chrome/156.0.0.0" }, { "webSocketDebuggerUrl", url } });
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline void serve_as_browser(EndpointConnection& connection, std::string const& url,
    std::function<void(EndpointConnection&)> const& on_socket)
{
    std::string head = connection.read_request_head();
    if (head.starts_with("GET /json/version ")) {
        connection.write(version_response(url));
        return;
    }
    connection.answer_upgrade(std::move(head));
    if (on_socket)
        on_socket(connection);
}

}
