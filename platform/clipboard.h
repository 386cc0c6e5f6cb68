// Clipboard: puts plain text on the system clipboard.
//
// Any thread may call `write_text`; the write itself runs on the main thread
// (it is posted there, or runs at once when called on it), and `done` is
// called there with its result. The text stays available to other
// applications after the write, for as long as this process runs and, where
// the desktop keeps a clipboard manager, after it quits.
// `write_text_reply` is the same with a one-shot reply for a caller that
// wants to wait (with a deadline of its own) on a thread other than the
// main thread. A main thread that has shut down drops the write: `done`
// is then destroyed without being called (the one-shot reply closes).
#pragma once

#include "core/channel.h"
#include "core/error.h"

#include <functional>
#include <string>

namespace platform {

using ClipboardDone = std::move_only_function<void(core::ErrorOr<void>)>;

class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual void write_text(std::string text, ClipboardDone done) = 0;
};

[[nodiscard]] core::Receiver<core::ErrorOr<void>> write_text_reply(Clipboard& clipboard, std::string text);

}
