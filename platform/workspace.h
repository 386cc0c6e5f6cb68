// Workspace: the application in front, and bringing an application back to
// the front.
//
// Any thread may call it (the insertion code runs on worker threads); calls
// are answered from the window system's state at that moment and never
// wait on the main thread. An application is known by its process id and,
// where the window system has one, the window that stood for it when it was
// looked up.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

struct RunningApplication {
    std::int32_t pid { 0 };
    std::uint64_t window { 0 }; // 0: none known

    bool operator==(RunningApplication const&) const = default;
};

enum class Activation {
    Accepted,
    Refused,
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // The application whose window has the focus; none when no window has
    // it or its process id is unknown (or not greater than 0).
    virtual std::optional<RunningApplication> frontmost_application() = 0;

    // The running application with this process id; none when it has no
    // window any more (it quit).
    virtual std::optional<RunningApplication> running_application(std::int32_t pid) = 0;

    // Asks for the application's window to be brought to the front and
    // focused.
    virtual Activation activate(RunningApplication const& application) = 0;
};

}
