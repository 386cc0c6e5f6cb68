// MainThread: hands work to the thread that runs the GTK event loop.
//
// Window operations, dialogs, the clipboard and the paste keystroke must run
// there. Any thread may call `post`; tasks run in the order they were posted.
// A task posted from the main thread itself runs at once, inside `post`.
// `post_delayed` runs its task on the main thread once the delay has passed,
// never at once, not even when the caller is the main thread; what ends the
// dispatcher drops the tasks still waiting, unrun.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

class MainThread {
public:
    virtual ~MainThread() = default;

    virtual void post(std::function<void()> task) = 0;
    virtual void post_delayed(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    virtual bool is_main_thread() const = 0;
};

}
