#include "desktop/insertion/paste_keystroke.h"

#include "core/channel.h"

#include <fmt/format.h>
#include <memory>

namespace desktop {

namespace {

using PasteResult = CommandResult<void>;

std::string timeout_text(core::RecvError error)
{
    return fmt::format("macOS 主线程粘贴超时：{}", core::recv_error_text(error));
}

}

std::optional<PasteResult> paste_with_keystroke_impl(platform::KeySimulatorFactory const* factory, platform::PasteTicket& ticket)
{
    if (factory == nullptr || !*factory) {
        if (ticket.claim_for_sending() == platform::PasteClaim::Lost)
            return std::nullopt;
        return std::unexpected(kNoKeySimulatorText);
    }
    auto sent = platform::send_paste_keystroke(*factory, ticket);
    if (!sent)
        return std::nullopt;
    if (!*sent)
        return std::unexpected(sent->error().text());
    return PasteResult {};
}

PasteResult paste_with_keystroke(InsertionServices const& services)
{
    auto ticket = std::make_shared<platform::PasteTicket>();
    auto [reply, receiver] = core::make_reply_channel<PasteResult>();
    // MainThread takes copyable tasks; the one-shot reply is shared so the
    // task stays copyable.
    auto shared_reply = std::make_shared<core::ReplySender<PasteResult>>(std::move(reply));
    services.main_thread->post([factory = services.key_simulators, ticket, shared_reply] {
        auto result = paste_with_keystroke_impl(factory.get(), *ticket);
        if (result)
            (void)std::move(*shared_reply).send(std::move(*result));
    });
    // The reply half now lives only in the task: a task the main thread
    // drops without running closes the channel instead of leaving us to
    // wait out the whole time.
    shared_reply.reset();

    auto answer = receiver.recv_timeout(services.timing.paste_wait);
    if (answer)
        return std::move(*answer);
    if (ticket->claim_for_abandoning() == platform::PasteClaim::Won)
        return std::unexpected(timeout_text(answer.error()));
    // The main thread claimed the ticket first: the keys are going out
    // right now, and their result follows.
    auto late = receiver.recv_timeout(services.timing.paste_finish_wait);
    if (late)
        return std::move(*late);
    return std::unexpected(timeout_text(late.error()));
}

PasteResult paste_with_keystroke(platform::Shell& app)
{
    return paste_with_keystroke(InsertionServices::from_app(app));
}

}
