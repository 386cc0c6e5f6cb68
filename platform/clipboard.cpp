#include "platform/clipboard.h"

namespace platform {

core::Receiver<core::ErrorOr<void>> write_text_reply(Clipboard& clipboard, std::string text)
{
    auto [reply, receiver] = core::make_reply_channel<core::ErrorOr<void>>();
    clipboard.write_text(std::move(text), [reply = std::move(reply)](core::ErrorOr<void> result) mutable {
        // A waiter that gave up is gone; the result has nowhere to go.
        (void)std::move(reply).send(std::move(result));
    });
    return std::move(receiver);
}

}
