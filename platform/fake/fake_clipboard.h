// FakeClipboard: a clipboard in memory, for tests of the code that copies.
//
// Records every text written. By default a write completes at once, on the
// calling thread, as the real one does when called on the main thread. A
// test can make writes fail with a text, or hold them (as a busy main
// thread would) and complete them later. Any thread; completions run with
// no lock held.
#pragma once

#include "platform/clipboard.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class FakeClipboard final : public Clipboard {
public:
    void write_text(std::string text, ClipboardDone done) override;

    void fail_writes_for_testing(std::string text);
    void hold_writes_for_testing();
    // Completes the held writes, in order, and stops holding.
    void release_held_writes_for_testing();

    // What the system clipboard would hold now: the last successful write.
    std::optional<std::string> text_for_testing() const;
    // Every text passed to `write_text`, failed ones included.
    std::vector<std::string> writes_for_testing() const;

private:
    struct Held {
        std::string text;
        ClipboardDone done;
    };
    core::ErrorOr<void> apply(std::string const& text);

    mutable std::mutex m_mutex;
    std::optional<std::string> m_failure;
    bool m_holding { false };
    std::vector<Held> m_held;
    std::optional<std::string> m_text;
    std::vector<std::string> m_writes;
};

}
