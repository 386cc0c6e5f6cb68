// The client half of the app-server refiner: finding and starting the
// child, the handshake, and one request matched to its reply.
#include "desktop/records/result.h"
#include "desktop/refinement/app_server/app_server_config.h"
#include "desktop/refinement/app_server/app_server_errors.h"
#include "desktop/refinement/app_server/app_server_process.h"
#include "desktop/refinement/app_server/codex_app_server_refiner.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/refiner_error.h"
#include "desktop/refinement/text_refiner.h"

#include <cstdlib>
#include <fmt/format.h>

namespace desktop {

namespace {

// An unset PATH gives nullopt, while a PATH set to nothing gives an empty view. The view points
// into the process environment, so it is used at once and not stored.
std::optional<std::string_view> search_path()
{
    char const* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    return std::string_view(path);
}

}

// The time-out is read from m_config because the parameter has already been moved from.
CodexAppServerRefiner::CodexAppServerRefiner(CodexAppServerConfig config)
    : m_config(std::move(config))
    , m_timeout(m_config.timeout)
{
}

CodexAppServerRefiner::~CodexAppServerRefiner()
{
    shutdown();
}

RefinerAvailability CodexAppServerRefiner::availability()
{
    if (executable_available(m_config.program, search_path()))
        return { .message = kCodexAvailableText, .available = true };
    return { .message = fmt::format("未找到 Codex app-server（{}），将自动使用本地规则。", m_config.program), .available = false };
}

// The child is stopped while the lock is held. The slot is emptied first, so a second call, such
// as the destructor's after an explicit shutdown, finds nothing to stop.
void CodexAppServerRefiner::shutdown()
{
    auto guard = m_process.lock();
    if (!guard)
        return;
    stop_process(std::exchange(**guard, std::nullopt));
}

std::optional<pid_t> CodexAppServerRefiner::process_id_for_testing()
{
    auto guard = m_process.lock();
    if (!guard || !**guard)
        return std::nullopt;
    return (**guard)->child.pid();
}

// Leaves a greeted child in `slot` or returns an error with the slot empty. The start, the
// handshake and the request that follows can share one deadline, since it is a point in time and
// not a duration.
Result<void, RefinerError> CodexAppServerRefiner::ensure_started(std::optional<AppServerProcess>& slot, Deadline deadline)
{
    if (slot) {
        auto exited = slot->child.has_exited();
        // The child is reused only when the exit query succeeded, it is still running and its
        // handshake was completed. A failed query counts as unusable, and the child is replaced.
        if (exited && !*exited && slot->initialized)
            return {};
        stop_process(std::exchange(slot, std::nullopt));
    }
    if (!executable_available(m_config.program, search_path()))
        return std::unexpected(RefinerError::not_found(fmt::format("未找到 Codex 可执行文件：{}", m_config.program)));

    auto process = TRY(spawn_app_server(m_config));
    // The lambda catches the early return of TRY: a failed handshake leaves the lambda, not
    // ensure_started, so the new child is still stopped below. The "initialized" notification may
    // only follow a successful "initialize" reply.
    auto greeted = [&]() -> Result<void, RefinerError> {
        TRY(request(process, "initialize", { { "clientInfo", { { "name", "zorvane" }, { "title", "Zorvane" }, { "version", "0.1.0" } } } }, deadline));
        return send_message(process, { { "method", "initialized" }, { "params", nlohmann::json::object() } }, deadline);
    }();
    if (!greeted) {
        stop_process(std::move(process));
        return std::unexpected(std::move(greeted.error()));
    }
    process.initialized = true;
    // The slot is filled last, so a half-started child is never left there for a later call.
    slot.emplace(std::move(process));
    return {};
}

// Sends one request and reads messages until the one with its id arrives. Other messages are held
// back in the meantime and returned to the process's queue once the reply is found.
Result<JsonValue, RefinerError> CodexAppServerRefiner::request(AppServerProcess& process, std::string_view method, nlohmann::json params, Deadline deadline)
{
    if (std::chrono::steady_clock::now() >= deadline)
        return std::unexpected(RefinerError::timeout());
    // Relaxed order is enough because the id only has to be unique. An id is used up even when the
    // send fails.
    std::uint64_t const id = m_next_request_id.fetch_add(1, std::memory_order_relaxed);
    TRY(send_message(process, { { "id", id }, { "method", method }, { "params", std::move(params) } }, deadline));

    std::deque<AppServerEvent> held;
    for (;;) {
        auto message = TRY(receive_event(process, deadline));
        auto const* message_id = message.find("id");
        // With id 7, a notification without an id is held, and {"id":7,"result":{}} then ends the
        // loop. The held messages go back before the reply is examined, so they survive an error
        // reply too.
        if (message_id && message_id->is_integer() && message_id->as_u64() == id) {
            requeue(process, std::move(held));
            if (auto const* error = message.find("error"))
                return std::unexpected(refiner_error_from_value(*error));
            if (auto* result = message.find("result"))
                return *result;
            return std::unexpected(RefinerError::protocol(fmt::format("Codex 对 {} 的响应缺少 result。", method)));
        }
        // A foreign id together with a method is a request from the server, which this client does
        // not serve, so the wait ends in a protocol error. A foreign id without a method is held
        // like a notification.
        if (message_id) {
            if (auto const* server_method = message.find("method")) {
                auto const* name = server_method->as_string();
                return std::unexpected(RefinerError::protocol(fmt::format("Codex 在文字整理期间请求了客户端工具：{}", name ? *name : "unknown")));
            }
        }
        held.push_back({ AppServerEvent::Message { std::move(message) } });
    }
}

}
