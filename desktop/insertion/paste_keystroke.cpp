#include "desktop/insertion/paste_keystroke.h"

#include "core/channel.h"
#include "desktop/records/result.h"

#include <fmt/format.h>
#include <memory>
#include <thread>

namespace desktop {

namespace {

using PasteResult = Result<void>;

std::string timeout_text(core::RecvError error)
{
    return fmt::format("macOS 主线程粘贴超时：{}", core::recv_error_text(error));
}

platform::KeySimulatorFactory factory_of(InsertionServices const& services)
{
    if (services.key_simulators && *services.key_simulators)
        return *services.key_simulators;
    return []() -> Result<std::unique_ptr<platform::KeySimulator>, core::Error> {
        return std::unexpected(core::Error::message(kNoKeySimulatorText));
    };
}

// An answer of the posted task: the keys' result, or none when the ticket
// was abandoned first (which only this waiter does).
std::optional<PasteResult> sent(std::optional<Result<void, core::Error>> answer)
{
    if (!answer)
        return std::nullopt;
    if (!*answer)
        return std::unexpected(answer->error().text());
    return PasteResult {};
}

// The keystroke reaches the application as exactly Control+V only once the
// shortcut's keys are up; after the wait it goes out anyway.
void wait_for_keys_released(InsertionServices const& services)
{
    if (!services.keyboard)
        return;
    auto const until = std::chrono::steady_clock::now() + services.timing.key_release_wait;
    while (services.keyboard->key_held() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}

PasteResult paste_with_keystroke(InsertionServices const& services)
{
    wait_for_keys_released(services);
    auto ticket = std::make_shared<platform::PasteTicket>();
    auto reply = platform::post_paste_keystroke(*services.main_thread, factory_of(services), ticket);

    auto answer = reply.recv_timeout(services.timing.paste_wait);
    if (answer) {
        if (auto result = sent(std::move(*answer)))
            return std::move(*result);
        return std::unexpected(timeout_text(core::RecvError::Timeout));
    }
    if (ticket->claim_for_abandoning() == platform::PasteClaim::Won)
        return std::unexpected(timeout_text(answer.error()));
    // The main thread claimed the ticket first: the keys are going out
    // right now, and their result follows.
    auto late = reply.recv_timeout(services.timing.paste_finish_wait);
    if (late) {
        if (auto result = sent(std::move(*late)))
            return std::move(*result);
    }
    return std::unexpected(timeout_text(late ? core::RecvError::Timeout : late.error()));
}

PasteResult paste_with_keystroke(platform::Shell& app)
{
    return paste_with_keystroke(InsertionServices::from_app(app));
}

}
